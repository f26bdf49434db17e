// Whole sessions with "basz80 --lsp", as an editor drives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp_client.h"

namespace basz80::test {
namespace {

const std::string kUri = "file:///progetti/lampeggio.bas";

// The program with three mistakes, each with a fix: a keyword mistyped (on an indented
// line), "+=", a register where a variable goes.
const std::string kProgram =
    "rambottom 49152\n"
    "ramtop 65535\n"
    "static led=1\n"
    "declare stato\n"
    "start\n"
    "stato = 0\n"
    "ciclo:\n"
    "  ouput #led, stato\n"
    "stato += 1\n"
    "output #1, c\n"
    "goto ciclo\n";

json text_document() { return {{"uri", kUri}}; }
json at(int line, int character) {
  return {{"textDocument", text_document()}, {"position", {{"line", line}, {"character", character}}}};
}
json range(int line, int start, int end) {
  return {{"start", {{"line", line}, {"character", start}}}, {"end", {{"line", line}, {"character", end}}}};
}

// The edits of a workspace edit applied to `text`, from the last to the first.
std::string applied(std::string text, const json& edits) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::vector<json> sorted(edits.begin(), edits.end());
  std::sort(sorted.begin(), sorted.end(), [](const json& a, const json& b) {
    return std::make_pair(a["range"]["start"]["line"].get<int>(),
                          a["range"]["start"]["character"].get<int>()) >
           std::make_pair(b["range"]["start"]["line"].get<int>(),
                          b["range"]["start"]["character"].get<int>());
  });
  for (const json& edit : sorted) {
    const int line = edit["range"]["start"]["line"];
    const int from = edit["range"]["start"]["character"];
    const int to = edit["range"]["end"]["character"];
    EXPECT_EQ(edit["range"]["end"]["line"], line);
    std::string& target = lines[static_cast<std::size_t>(line)];
    target.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from),
                   edit["newText"].get<std::string>());
  }
  text.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\n" : "") + lines[i];
  return text;
}
class LanguageServer : public ::testing::Test {
 protected:
  void SetUp() override {
    const json reply =
        client_.request("initialize", {{"processId", nullptr}, {"capabilities", json::object()}});
    ASSERT_TRUE(reply.contains("result")) << reply.dump();
    capabilities_ = reply["result"]["capabilities"];
    client_.notify("initialized", json::object());
  }
  void open(const std::string& text, int version = 1) {
    client_.notify(
        "textDocument/didOpen",
        {{"textDocument", {{"uri", kUri}, {"languageId", "basz80"}, {"version", version}, {"text", text}}}});
  }
  LanguageClient client_;
  json capabilities_;
};

TEST_F(LanguageServer, AnnouncesWhatItDoes) {
  EXPECT_EQ(capabilities_["textDocumentSync"]["change"], 1);
  EXPECT_EQ(capabilities_["positionEncoding"], "utf-16");
  for (const char* provider : {"hoverProvider", "definitionProvider", "referencesProvider",
                               "documentSymbolProvider", "completionProvider", "codeActionProvider"})
    EXPECT_TRUE(capabilities_.contains(provider)) << provider;
}

TEST_F(LanguageServer, WholeSession) {
  open(kProgram);
  json published = client_.diagnostics();
  EXPECT_EQ(published["uri"], kUri);
  EXPECT_EQ(published["version"], 1);
  const json& found = published["diagnostics"];
  ASSERT_EQ(found.size(), 3U) << found.dump(1);
  struct Expected {
    int line, start, end;
    const char* code;
    const char* message;
  };
  const Expected expected[] = {
      {7, 2, 7, "sconosciuta",
       "riga ignorata, non produce codice: parola chiave sconosciuta \"ouput\": forse \"output\"?"},
      {8, 6, 8, "operatori",
       "\"+=\" non esiste nel dialetto: basz80 legge \"stato +\" come il nome di un'altra variabile, e stato "
       "non cambia; scrivere \"stato = stato + 1\""},
      {9, 11, 12, "registro",
       "\"c\" non è una variabile dichiarata: l'assemblatore lo legge come il registro C della CPU; "
       "dichiarare "
       "prima la variabile con \"declare c\""},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(found[i]["range"], range(expected[i].line, expected[i].start, expected[i].end)) << i;
    EXPECT_EQ(found[i]["severity"], 2) << i;
    EXPECT_EQ(found[i]["source"], "basz80") << i;
    EXPECT_EQ(found[i]["code"], expected[i].code) << i;
    EXPECT_EQ(found[i]["message"], expected[i].message) << i;
  }

  // Each quick fix, applied, gives the line the warning proposes.
  struct Action {
    int line;
    const char* title;
    const char* fixed;  // the lines the fix leaves from that line on
  };
  const Action actions[] = {
      {7, "Sostituire \"ouput\" con \"output\"", "  output #led, stato\nstato += 1"},
      {8, "Scrivere \"stato = stato + 1\"", "stato = stato + 1\noutput #1, c"},
      {9, "Aggiungere \"declare c\" prima della riga", "declare c\noutput #1, c"},
  };
  for (const Action& action : actions) {
    const json reply =
        client_.request("textDocument/codeAction", {{"textDocument", text_document()},
                                                    {"range", range(action.line, 0, 0)},
                                                    {"context", {{"diagnostics", json::array()}}}});
    ASSERT_EQ(reply["result"].size(), 1U) << reply.dump(1);
    const json& fix = reply["result"][0];
    EXPECT_EQ(fix["title"], action.title);
    EXPECT_EQ(fix["kind"], "quickfix");
    const std::string text = applied(kProgram, fix["edit"]["changes"][kUri]);
    std::size_t start = 0;
    for (int l = 0; l < action.line; ++l) start = text.find('\n', start) + 1;
    EXPECT_EQ(text.substr(start, std::string(action.fixed).size()), action.fixed);
  }

  // The first fix typed in: its warning goes, the others stay.
  std::string fixed = kProgram;
  fixed.replace(fixed.find("ouput"), 5, "output");
  client_.notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 2}}},
                                            {"contentChanges", json::array({{{"text", fixed}}})}});
  published = client_.diagnostics();
  EXPECT_EQ(published["version"], 2);
  ASSERT_EQ(published["diagnostics"].size(), 2U);
  EXPECT_EQ(published["diagnostics"][0]["code"], "operatori");
  EXPECT_EQ(published["diagnostics"][1]["code"], "registro");

  struct Hover {
    int line, character;
    const char* text;
  };
  const Hover hovers[] = {
      {5, 2, "variabile `stato`: all'indirizzo 49152 (C000h), dichiarata alla riga 4"},
      {7, 11, "costante `led` = 1, definita alla riga 3; porta 1 (01h), in uscita"},
      {9, 8, "porta 1 (01h), in uscita"},
      {10, 1, "`goto NOME`\n\nSalta all'etichetta NOME."},
  };
  for (const Hover& h : hovers) {
    const json reply = client_.request("textDocument/hover", at(h.line, h.character));
    EXPECT_EQ(reply["result"]["contents"]["value"], h.text) << h.line;
  }
  EXPECT_TRUE(client_.request("textDocument/hover", at(0, 12))["result"].is_null());

  EXPECT_EQ(client_.request("textDocument/definition", at(10, 7))["result"],
            json({{"uri", kUri}, {"range", range(6, 0, 5)}}));
  json where = at(7, 16);
  where["context"] = {{"includeDeclaration", true}};
  const json places = client_.request("textDocument/references", where)["result"];
  std::vector<json> ranges;
  for (const json& place : places) ranges.push_back(place["range"]);
  EXPECT_EQ(ranges, (std::vector<json>{range(3, 8, 13), range(5, 0, 5), range(7, 15, 20), range(8, 0, 5)}));

  const json symbols =
      client_.request("textDocument/documentSymbol", {{"textDocument", text_document()}})["result"];
  std::vector<std::pair<std::string, int>> named;
  for (const json& s : symbols) named.emplace_back(s["name"], s["kind"]);
  EXPECT_EQ(named, (std::vector<std::pair<std::string, int>>{{"led", 14}, {"stato", 13}, {"ciclo", 20}}));

  const json items = client_.request("textDocument/completion", at(10, 0))["result"];
  std::vector<std::string> labels;
  for (const json& item : items) labels.push_back(item["label"]);
  for (const char* word : {"output", "gosub", "endasm", "stato", "led", "ciclo"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), word), labels.end()) << word;

  EXPECT_TRUE(client_.request("shutdown", nullptr)["result"].is_null());
  EXPECT_EQ(client_.request("textDocument/hover", at(5, 2))["error"]["code"], -32600);
  client_.notify("exit", nullptr);
  EXPECT_EQ(client_.wait_exit(), 0);
}

TEST_F(LanguageServer, TheLayoutIsCheckedOnOpenAndSaveAndAnErrorIsOnItsLine) {
  // The variables over the code: the way to the board stops there.
  open("rambottom 0\nramtop 65535\ndeclare x\nstart\nx = 1\nend\n");
  const json layout = client_.diagnostics()["diagnostics"];
  ASSERT_EQ(layout.size(), 1U) << layout.dump(1);
  EXPECT_EQ(layout[0]["severity"], 1);
  EXPECT_EQ(layout[0]["range"], range(0, 0, 11));
  EXPECT_NE(layout[0]["message"].get<std::string>().find("sovrapposte al codice del programma"),
            std::string::npos);

  client_.notify("textDocument/didChange",
                 {{"textDocument", {{"uri", kUri}, {"version", 2}}},
                  {"contentChanges", json::array({{{"text", "start\n  asm\nld a,1\n"}}})}});
  const json failed = client_.diagnostics()["diagnostics"];
  ASSERT_EQ(failed.size(), 1U) << failed.dump(1);
  EXPECT_EQ(failed[0]["severity"], 1);
  EXPECT_FALSE(failed[0].contains("code"));
  EXPECT_EQ(failed[0]["message"], "blocco asm non chiuso da endasm");
  EXPECT_EQ(failed[0]["range"], range(1, 2, 5));
}

TEST(LanguageServerBoard, TheLayoutIsHeldToTheBoardsMemory) {
  // On an RC2014 with SCM a program's variables belong from 8000h up.
  LanguageClient client({"--board", "rc2014-scm"});
  client.request("initialize", {{"processId", nullptr}, {"capabilities", json::object()}});
  client.notify("initialized", json::object());
  client.notify("textDocument/didOpen",
                {{"textDocument",
                  {{"uri", kUri},
                   {"languageId", "basz80"},
                   {"version", 1},
                   {"text", "rambottom 256\nramtop 65279\ndeclare a\nstart\na = 1\nend\n"}}}});
  const json diagnostics = client.diagnostics()["diagnostics"];
  std::vector<std::string> messages;
  for (const json& d : diagnostics) messages.push_back(d["message"]);
  ASSERT_FALSE(messages.empty());
  bool outside = false;
  for (const std::string& m : messages)
    outside = outside || m.find("fuori dalla RAM della scheda rc2014-scm") != std::string::npos;
  EXPECT_TRUE(outside) << diagnostics.dump(1);
}

TEST_F(LanguageServer, ARegisterNamedConstantIsRenamedOutsideAsmBlocks) {
  open("static de=5\nstart\noutput #de, 1\nasm\nld de,0\nendasm\nend\n");
  const json found = client_.diagnostics()["diagnostics"];
  ASSERT_GE(found.size(), 1U);
  EXPECT_EQ(found[0]["code"], "registro");
  EXPECT_EQ(found[0]["range"], range(0, 7, 9));
  const json reply = client_.request(
      "textDocument/codeAction",
      {{"textDocument", text_document()}, {"range", range(0, 0, 0)}, {"context", json::object()}});
  ASSERT_EQ(reply["result"].size(), 1U) << reply.dump(1);
  EXPECT_EQ(reply["result"][0]["title"], "Rinominare \"de\" in \"de1\" in tutto il file");
  EXPECT_EQ(applied("static de=5\nstart\noutput #de, 1\nasm\nld de,0\nendasm\nend\n",
                    reply["result"][0]["edit"]["changes"][kUri]),
            "static de1=5\nstart\noutput #de1, 1\nasm\nld de,0\nendasm\nend\n");
}

TEST(LanguageServerProtocol, BadMessagesGetErrorRepliesAndTheServerGoesOn) {
  LanguageClient client;
  // Before initialize, a request is refused and the server waits.
  EXPECT_EQ(client.request("textDocument/hover", at(0, 0))["error"]["code"], -32002);
  client.send_body("{\"jsonrpc\": \"2.0\", \"id\": 7, \"method\": ");
  json reply = *client.receive();
  EXPECT_EQ(reply["error"]["code"], -32700);
  EXPECT_TRUE(reply["id"].is_null());
  client.send_body("[1, 2]");
  EXPECT_EQ((*client.receive())["error"]["code"], -32600);
  client.send_raw("Content-Type: text/plain\r\n\r\n");
  EXPECT_EQ((*client.receive())["error"]["code"], -32700);
  client.send_body(
      std::string("{\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"initialize\",\"params\":{\"x\":\"\xff\"}}"));
  EXPECT_EQ((*client.receive())["error"]["code"], -32700);

  ASSERT_TRUE(client.request("initialize", {{"capabilities", json::object()}}).contains("result"));
  EXPECT_EQ(client.request("initialize", {{"capabilities", json::object()}})["error"]["code"], -32600);
  EXPECT_EQ(client.request("workspace/symbol", {{"query", ""}})["error"]["code"], -32601);
  EXPECT_EQ(client.request("textDocument/hover", {{"textDocument", text_document()}})["error"]["code"],
            -32602);
  EXPECT_EQ(client.request("textDocument/hover", at(0, 0))["error"]["code"], -32602);  // not open
  client.notify("textDocument/didChange", {{"nonsense", true}});
  client.notify("$/cancelRequest", {{"id", 1}});

  // A document with bytes that are not UTF-8 (a source saved in code page 850).
  client.notify(
      "textDocument/didOpen",
      {{"textDocument",
        {{"uri", kUri}, {"languageId", "basz80"}, {"version", 1}, {"text", "output #1, \xc3\xa0\n"}}}});
  const json published = client.diagnostics();
  EXPECT_EQ(published["uri"], kUri);
  EXPECT_TRUE(client.request("shutdown", nullptr)["result"].is_null());
  client.close_input();
  EXPECT_EQ(client.wait_exit(), 0);
}

TEST(LanguageServerProtocol, ExitWithoutShutdownEndsWithStatusOne) {
  LanguageClient client;
  client.notify("exit", nullptr);
  EXPECT_EQ(client.wait_exit(), 1);
}

}  // namespace
}  // namespace basz80::test

namespace basz80::test {
namespace {

TEST_F(LanguageServer, HostileParametersGetErrorsAndTheServerGoesOn) {
  open("start\nx = 1\nend\n");
  client_.diagnostics();
  const json requests[] = {
      {{"method", "textDocument/hover"},
       {"params", {{"textDocument", {{"uri", kUri}}}, {"position", {{"line", "1"}, {"character", 0}}}}}},
      {{"method", "textDocument/hover"},
       {"params", {{"textDocument", {{"uri", 5}}}, {"position", {{"line", 1}, {"character", 0}}}}}},
      {{"method", "textDocument/definition"}, {"params", nullptr}},
      {{"method", "textDocument/codeAction"}, {"params", {{"textDocument", {{"uri", kUri}}}, {"range", 3}}}},
      {{"method", "textDocument/references"}, {"params", "x"}},
  };
  int id = 100;
  for (const json& request : requests) {
    json message = request;
    message["jsonrpc"] = "2.0";
    message["id"] = ++id;
    client_.send(message);
    EXPECT_EQ(client_.reply_to(id)["error"]["code"], -32602) << request.dump();
  }
  // Places past the text, and changes of parts that are not there: answered, never fatal.
  EXPECT_TRUE(client_.request("textDocument/hover", at(1000000, -5))["result"].is_null());
  EXPECT_TRUE(client_.request("textDocument/hover", at(-1, 1000000))["result"].is_null());
  client_.notify("textDocument/didChange",
                 {{"textDocument", {{"uri", kUri}, {"version", 2}}},
                  {"contentChanges", json::array({{{"range", range(50, 3, 2)}, {"text", "goto fine\n"}}})}});
  const json published = client_.diagnostics();
  EXPECT_EQ(published["version"], 2);
  ASSERT_EQ(published["diagnostics"].size(), 2U);  // the variable without rambottom, and:
  EXPECT_EQ(published["diagnostics"][1]["code"], "simbolo");
  EXPECT_EQ(published["diagnostics"][1]["range"], range(3, 5, 9));
  client_.notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}}}, {"contentChanges", "no"}});
  client_.notify("textDocument/didOpen", {{"textDocument", {{"uri", kUri}, {"text", 7}}}});
  EXPECT_EQ(
      client_.request("textDocument/documentSymbol", {{"textDocument", text_document()}})["result"].size(),
      1U);
}

}  // namespace
}  // namespace basz80::test
