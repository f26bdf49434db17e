#include "lsp/server.h"

#include <exception>

#include "lsp/features.h"
#include "lsp/framing.h"

namespace basz80::lsp {

using nlohmann::json;

namespace {

// The protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;

// A request's parameters that name no open document.
struct UnknownDocument : std::exception {};

// The name a file URI ends with, percent escapes decoded: messages name the file so.
std::string file_name_of(std::string_view uri) {
  const std::size_t slash = uri.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? uri : uri.substr(slash + 1);
  std::string name;
  for (std::size_t i = 0; i < last.size(); ++i) {
    auto hex = [](char ch) {
      return ch >= '0' && ch <= '9'   ? ch - '0'
             : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
             : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                      : -1;
    };
    if (last[i] == '%' && i + 2 < last.size() + 0 && hex(last[i + 1]) >= 0 && hex(last[i + 2]) >= 0) {
      name.push_back(static_cast<char>(hex(last[i + 1]) * 16 + hex(last[i + 2])));
      i += 2;
    } else {
      name.push_back(last[i]);
    }
  }
  return name.empty() ? "prog.bas" : name;
}

}  // namespace

void Server::send(const json& message) {
  out_.push_back(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Server::reply(const json& id, json result) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Server::error(const json& id, int code, const std::string& message) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

std::vector<std::string> Server::malformed_frame() {
  out_.clear();
  error(nullptr, kParseError, "messaggio senza un'intestazione Content-Length valida");
  return std::move(out_);
}

std::vector<std::string> Server::handle(std::string_view body) {
  out_.clear();
  json message;
  try {
    message = json::parse(body);
  } catch (const json::exception&) {
    error(nullptr, kParseError, "il messaggio non è JSON valido");
    return std::move(out_);
  }
  if (!message.is_object()) {
    error(nullptr, kInvalidRequest, "il messaggio non è un oggetto JSON-RPC");
    return std::move(out_);
  }
  const auto method = message.find("method");
  const auto id = message.find("id");
  const bool has_id = id != message.end() && (id->is_number_integer() || id->is_string());
  if (method == message.end()) {
    // A reply to a request of ours: the server sends none, so there is nothing to do.
    if (message.contains("result") || message.contains("error")) return std::move(out_);
    error(has_id ? *id : json(nullptr), kInvalidRequest, "manca il metodo");
    return std::move(out_);
  }
  if (!method->is_string() || (id != message.end() && !has_id)) {
    error(has_id ? *id : json(nullptr), kInvalidRequest, "metodo o id non validi");
    return std::move(out_);
  }
  const auto params_at = message.find("params");
  const json params = params_at == message.end() ? json::object() : *params_at;
  try {
    if (has_id)
      request(*id, method->get<std::string>(), params);
    else
      notification(method->get<std::string>(), params);
  } catch (const UnknownDocument&) {
    if (has_id) error(*id, kInvalidParams, "documento non aperto");
  } catch (const json::exception&) {
    if (has_id) error(*id, kInvalidParams, "parametri non validi");
  } catch (const std::exception&) {
    if (has_id) error(*id, kInternalError, "errore interno del server");
  }
  return std::move(out_);
}

json Server::initialize(const json& params) {
  // UTF-8 columns when the editor offers them, else the protocol's UTF-16.
  const json* general = params.contains("capabilities") && params["capabilities"].is_object() &&
                                params["capabilities"].contains("general")
                            ? &params["capabilities"]["general"]
                            : nullptr;
  if (general != nullptr && general->is_object() && general->contains("positionEncodings") &&
      (*general)["positionEncodings"].is_array())
    for (const json& offered : (*general)["positionEncodings"])
      if (offered == "utf-8") encoding_ = Encoding::utf8;
  initialized_ = true;
  return {{"capabilities",
           {{"positionEncoding", encoding_ == Encoding::utf8 ? "utf-8" : "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", 1}, {"save", {{"includeText", false}}}}},
            {"hoverProvider", true},
            {"definitionProvider", true},
            {"referencesProvider", true},
            {"documentSymbolProvider", true},
            {"completionProvider", json::object()},
            {"codeActionProvider", {{"codeActionKinds", json::array({"quickfix"})}}}}},
          {"serverInfo", {{"name", "basz80"}, {"version", version_}}}};
}

OpenDocument& Server::document_of(const json& params) {
  const std::string uri = params.at("textDocument").at("uri").get<std::string>();
  const auto found = documents_.find(uri);
  if (found == documents_.end()) throw UnknownDocument();
  return found->second;
}

void Server::request(const json& id, const std::string& method, const json& params) {
  if (method == "initialize") {
    if (initialized_) return error(id, kInvalidRequest, "il server è già stato inizializzato");
    return reply(id, initialize(params));
  }
  if (!initialized_) return error(id, kServerNotInitialized, "il server non è ancora stato inizializzato");
  if (shut_down_) return error(id, kInvalidRequest, "il server è stato chiuso con shutdown");
  if (method == "shutdown") {
    shut_down_ = true;
    return reply(id, nullptr);
  }
  if (method == "textDocument/codeAction") {
    const json& range = params.at("range");
    return reply(id, code_actions(document_of(params),
                                  {position_of(range.at("start")), position_of(range.at("end"))}, encoding_));
  }
  if (method == "textDocument/hover")
    return reply(id, hover(document_of(params), position_of(params.at("position")), encoding_));
  if (method == "textDocument/definition")
    return reply(id, definition(document_of(params), position_of(params.at("position")), encoding_));
  if (method == "textDocument/references") {
    const bool with_definition =
        params.contains("context") && params["context"].value("includeDeclaration", false);
    return reply(
        id, references(document_of(params), position_of(params.at("position")), with_definition, encoding_));
  }
  if (method == "textDocument/documentSymbol")
    return reply(id, document_symbols(document_of(params), encoding_));
  if (method == "textDocument/completion") return reply(id, completion(document_of(params)));
  error(id, kMethodNotFound, "metodo sconosciuto: " + method);
}

void Server::notification(const std::string& method, const json& params) {
  if (method == "exit") {
    exited_ = true;
    return;
  }
  if (!initialized_ || shut_down_) return;
  if (method == "textDocument/didOpen") return open(params);
  if (method == "textDocument/didChange") return change(params);
  if (method == "textDocument/didSave") return recheck(document_of(params), true);
  if (method == "textDocument/didClose") {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    if (documents_.erase(uri) != 0)
      send({{"jsonrpc", "2.0"},
            {"method", "textDocument/publishDiagnostics"},
            {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
  }
}

void Server::open(const json& params) {
  const json& item = params.at("textDocument");
  const std::string uri = item.at("uri").get<std::string>();
  OpenDocument& open = documents_[uri];
  open.uri = uri;
  open.name = file_name_of(uri);
  open.document = Document(item.at("text").get<std::string>());
  open.version = item.value("version", 0);
  recheck(open, true);
}

void Server::change(const json& params) {
  OpenDocument& open = document_of(params);
  for (const json& change : params.at("contentChanges")) {
    const std::string text = change.at("text").get<std::string>();
    if (change.contains("range")) {
      const json& range = change["range"];
      open.document.replace({position_of(range.at("start")), position_of(range.at("end"))}, text, encoding_);
    } else {
      open.document = Document(text);
    }
  }
  if (params.at("textDocument").contains("version"))
    open.version = params["textDocument"].value("version", 0);
  recheck(open, false);
}

void Server::recheck(OpenDocument& open, bool layout) {
  // The layout, which runs the assembler, waits for the next save: what it said of the
  // text before the change may no longer hold.
  open.check = checker_.compile(open.document.text(), open.name);
  open.layout.clear();
  if (layout && checker_.layout) open.layout = checker_.layout(open.document.text(), open.name);
  std::vector<std::pair<std::string, std::int64_t>> variables;
  for (const VariableFact& v : open.check.variables) variables.emplace_back(v.name, v.line);
  open.statements = read_statements(open.document);
  open.names = read_names(open.document, open.statements, variables);
  send(
      {{"jsonrpc", "2.0"},
       {"method", "textDocument/publishDiagnostics"},
       {"params",
        {{"uri", open.uri}, {"version", open.version}, {"diagnostics", diagnostics_json(open, encoding_)}}}});
}

int serve(std::FILE* in, std::FILE* out, Server& server) {
  while (!server.exited()) {
    const Frame frame = read_frame(in);
    if (frame.status == Frame::Status::end) break;
    const std::vector<std::string> replies =
        frame.status == Frame::Status::message ? server.handle(frame.body) : server.malformed_frame();
    for (const std::string& body : replies) write_frame(out, body);
  }
  return server.exit_status();
}

}  // namespace basz80::lsp
