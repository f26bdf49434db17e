// The quick fixes of the page's editor: the language server itself, in the module, asked
// for the code actions of one line as an editor asks `basz80 --lsp`.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "driver/lsp_run.h"
#include "lsp/server.h"

namespace basz80 {

namespace {

using nlohmann::json;

// A copy of `text` for JavaScript, which frees it (Module._free).
char* handed_over(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

json request(int id, const char* method, json params) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

json notification(const char* method, json params) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// The code actions of the lines `first` to `last` (from 0) of `text`, named `name` in the
// messages: a session of the server that opens the document and asks once.
json code_actions(const std::string& name, const std::string& text, std::int64_t first, std::int64_t last) {
  lsp::Checker checker = language_checker(Options{}, nullptr);
  checker.layout = {};  // the layout runs the assembler and has no fixes
  lsp::Server server(std::move(checker), BASZ80_VERSION);
  const std::string uri = "file:///lavoro/" + name;
  server.handle(request(1, "initialize", {{"capabilities", json::object()}}).dump());
  server.handle(notification("initialized", json::object()).dump());
  server.handle(notification("textDocument/didOpen",
                             {{"textDocument",
                               {{"uri", uri}, {"languageId", "basz80"}, {"version", 1}, {"text", text}}}})
                    .dump());
  const json range = {{"start", {{"line", first}, {"character", 0}}},
                      {"end", {{"line", last}, {"character", 0}}}};
  for (const std::string& body : server.handle(
           request(2, "textDocument/codeAction",
                   {{"textDocument", {{"uri", uri}}}, {"range", range}, {"context", json::object()}})
               .dump())) {
    const json reply = json::parse(body);
    if (reply.value("id", 0) == 2) {
      json actions = reply.value("result", json::array());
      // The edits of the one document, as a list.
      for (json& action : actions) action["edits"] = action["edit"]["changes"][uri];
      return actions;
    }
  }
  return json::array();
}

}  // namespace

}  // namespace basz80

/// The quick fixes the language server offers for lines `first` to `last` (from 1) of a
/// program: the request is {"name", "text", "first", "last"}; the answer the server's code
/// actions, each with "title" and "edits" (ranges in UTF-16 columns, as JavaScript counts).
extern "C" EMSCRIPTEN_KEEPALIVE char* basz80_quick_fixes(const char* request_text) {
  using nlohmann::json;
  json answer = json::array();
  try {
    const json asked = json::parse(request_text);
    answer = basz80::code_actions(asked.value("name", std::string("programma.bas")),
                                  asked.at("text").get<std::string>(), asked.value("first", 1) - 1,
                                  asked.value("last", asked.value("first", 1)) - 1);
  } catch (const std::exception&) {
    answer = json::array();
  }
  return basz80::handed_over(answer.dump(-1, ' ', false, json::error_handler_t::replace));
}
