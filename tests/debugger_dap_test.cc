// basz80 --dap driven by a client in the test: the real executable on two pipes, a whole
// session message by message, the error replies to malformed requests included.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "debugger_programs.h"

namespace basz80::test {
namespace {

using nlohmann::json;

// One basz80 --dap and the two ends of its pipes.
class DapClient {
 public:
  explicit DapClient(const fs::path& dir) {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      close(to_child[1]);
      close(from_child[0]);
      setenv("NO_COLOR", "1", 1);
      execl(BASZ80_EXE, BASZ80_EXE, "--dap", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
  }
  ~DapClient() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  /// Sends a request; returns its seq.
  int request(const std::string& command, json arguments = json::object()) {
    const int seq = next_seq_++;
    send_raw(json{{"seq", seq}, {"type", "request"}, {"command", command}, {"arguments", arguments}}.dump());
    return seq;
  }
  void send_raw(const std::string& body) {
    const std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    ASSERT_EQ(write(in_, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  }

  /// The next message; null after ten seconds or at the end of the output.
  json receive() {
    std::size_t end = 0;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!fill()) return nullptr;
    const std::size_t length = std::stoul(buffer_.substr(15, end - 15));
    buffer_.erase(0, end + 4);
    while (buffer_.size() < length)
      if (!fill()) return nullptr;
    json message = json::parse(buffer_.substr(0, length));
    buffer_.erase(0, length);
    message.erase("seq");
    return message;
  }

  /// The response to `seq`, with the events before it appended to `events`.
  json response(int seq, std::vector<json>* events = nullptr) {
    for (;;) {
      json m = receive();
      if (m.is_null()) return m;
      if (m["type"] == "response" && m["request_seq"] == seq) return m;
      if (events != nullptr) events->push_back(m);
    }
  }
  /// The next event, skipping the output events (kept in `outputs`).
  json event(std::vector<std::string>* outputs = nullptr) {
    for (;;) {
      json m = receive();
      if (m.is_null() || m["type"] != "event") return m;
      if (m["event"] != "output") return m;
      if (outputs != nullptr) outputs->push_back(m["body"]["output"]);
    }
  }
  /// The exit status once the adapter ends; -1 after ten seconds.
  int status() {
    close(in_);
    in_ = -1;
    for (int i = 0; i < 1000; ++i) {
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      }
      usleep(10'000);
    }
    return -1;
  }

 private:
  bool fill() {
    pollfd fd{out_, POLLIN, 0};
    if (poll(&fd, 1, 10'000) <= 0) return false;
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int next_seq_ = 1;
  std::string buffer_;
};

json ok(int seq, const std::string& command, json body = json::object()) {
  return {
      {"type", "response"}, {"request_seq", seq}, {"success", true}, {"command", command}, {"body", body}};
}

json refused(int seq, const std::string& command, const std::string& message) {
  return {{"type", "response"}, {"request_seq", seq},
          {"success", false},   {"command", command},
          {"message", message}, {"body", {{"error", {{"id", 1}, {"format", message}, {"showUser", true}}}}}};
}

json stopped(const std::string& reason, json extra = json::object()) {
  json body = {{"reason", reason}, {"threadId", 1}, {"allThreadsStopped", true}};
  body.update(extra);
  return {{"type", "event"}, {"event", "stopped"}, {"body", body}};
}

class DebuggerDap : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    write_debugger_programs(dir_);
  }
  std::string path(const char* name) const { return (fs::absolute(dir_) / name).lexically_normal().string(); }
  json source(const char* name) const { return {{"name", name}, {"path", path(name)}}; }

  // initialize, launch, the initialized event.
  void open(DapClient& dap, const char* program, json launch = json::object(), bool lines_from_1 = true) {
    const int init = dap.request("initialize", {{"adapterID", "basz80"}, {"linesStartAt1", lines_from_1}});
    const json capabilities = dap.response(init);
    EXPECT_EQ(capabilities["success"], true);
    EXPECT_EQ(capabilities["body"]["supportsConfigurationDoneRequest"], true);
    EXPECT_EQ(capabilities["body"]["supportsFunctionBreakpoints"], true);
    EXPECT_EQ(capabilities["body"]["exceptionBreakpointFilters"][0]["filter"], "errori");
    launch["program"] = path(program);
    const int seq = dap.request("launch", launch);
    EXPECT_EQ(dap.receive(), ok(seq, "launch"));
    EXPECT_EQ(dap.receive(), (json{{"type", "event"}, {"event", "initialized"}, {"body", json::object()}}));
  }
};

TEST_F(DebuggerDap, AWholeSessionMessageByMessage) {
  DapClient dap(dir_);
  open(dap, "w.bas", {{"stopOnEntry", true}});

  // Line 2 has no code: the breakpoint moves to line 5 and says so; 99 has none after it.
  int seq = dap.request("setBreakpoints", {{"source", {{"path", path("w.bas")}}},
                                           {"breakpoints", {{{"line", 2}}, {{"line", 7}}, {{"line", 99}}}}});
  EXPECT_EQ(dap.receive(), ok(seq, "setBreakpoints",
                              {{"breakpoints",
                                {{{"id", 1},
                                  {"verified", true},
                                  {"line", 5},
                                  {"source", source("w.bas")},
                                  {"message", "la riga 2 non ha codice: si ferma alla riga 5"}},
                                 {{"id", 2}, {"verified", true}, {"line", 7}, {"source", source("w.bas")}},
                                 {{"verified", false},
                                  {"line", 99},
                                  {"message", "nessuna riga con codice dalla riga 99 in poi"}}}}}));
  seq = dap.request("setFunctionBreakpoints",
                    {{"breakpoints", {{{"name", "accendi"}}, {{"name", "nessuna"}}}}});
  EXPECT_EQ(dap.receive(), ok(seq, "setFunctionBreakpoints",
                              {{"breakpoints",
                                {{{"id", 3}, {"verified", true}, {"line", 13}, {"source", source("w.bas")}},
                                 {{"verified", false},
                                  {"line", 0},
                                  {"message", "\"nessuna\" non è una sub o un'etichetta del programma"}}}}}));
  seq = dap.request("setExceptionBreakpoints", {{"filters", {"errori"}}});
  EXPECT_EQ(dap.receive(), ok(seq, "setExceptionBreakpoints"));
  seq = dap.request("configurationDone");
  EXPECT_EQ(dap.receive(), ok(seq, "configurationDone"));
  std::vector<std::string> outputs;
  EXPECT_EQ(dap.event(&outputs), stopped("entry"));
  EXPECT_EQ(outputs.back(),
            path("w.bas") + ":5  start\n  inizio del programma\n  tempo 0.000000 s, 0 cicli\n");

  seq = dap.request("continue", {{"threadId", 1}});
  EXPECT_EQ(dap.receive(), ok(seq, "continue", {{"allThreadsContinued", true}}));
  EXPECT_EQ(dap.event(&outputs), stopped("breakpoint", {{"hitBreakpointIds", {2}}}));
  EXPECT_EQ(outputs.back(),
            path("w.bas") +
                ":7  wait 3\n  punto di arresto 2\n  tempo 0.000007 s, 30 cicli\n  cambiate: x 1 (era 0)\n");

  // Over the wait: 33714 T-states later.
  seq = dap.request("next", {{"threadId", 1}});
  EXPECT_EQ(dap.receive(), ok(seq, "next"));
  EXPECT_EQ(dap.event(&outputs), stopped("step"));
  EXPECT_EQ(outputs.back(), path("w.bas") + ":8  gosub accendi\n  tempo 0.008436 s, 33744 cicli\n");

  // Over the gosub, but the sub's breakpoint stops it inside.
  seq = dap.request("next", {{"threadId", 1}});
  EXPECT_EQ(dap.receive(), ok(seq, "next"));
  EXPECT_EQ(dap.event(), stopped("breakpoint", {{"hitBreakpointIds", {3}}}));
  seq = dap.request("threads");
  EXPECT_EQ(dap.receive(), ok(seq, "threads", {{"threads", {{{"id", 1}, {"name", "Z80"}}}}}));
  seq = dap.request("stackTrace", {{"threadId", 1}});
  EXPECT_EQ(dap.receive(),
            ok(seq, "stackTrace",
               {{"stackFrames",
                 {{{"id", 1}, {"name", "accendi"}, {"source", source("w.bas")}, {"line", 13}, {"column", 1}},
                  {{"id", 2},
                   {"name", "programma principale"},
                   {"source", source("w.bas")},
                   {"line", 8},
                   {"column", 1}}}},
                {"totalFrames", 2}}));
  seq = dap.request("scopes", {{"frameId", 1}});
  const json scopes = dap.receive();
  EXPECT_EQ(scopes["body"]["scopes"][0]["name"], "Variabili");
  EXPECT_EQ(scopes["body"]["scopes"][1]["name"], "Porte");
  EXPECT_EQ(scopes["body"]["scopes"][2]["name"], "Registri");
  seq = dap.request("variables", {{"variablesReference", scopes["body"]["scopes"][0]["variablesReference"]}});
  EXPECT_EQ(dap.receive(), ok(seq, "variables",
                              {{"variables",
                                {{{"name", "x"}, {"value", "1 (01h)"}, {"variablesReference", 0}},
                                 {{"name", "k"}, {"value", "0 (00h)"}, {"variablesReference", 0}}}}}));
  seq = dap.request("evaluate", {{"expression", "x"}, {"context", "hover"}});
  EXPECT_EQ(dap.receive(), ok(seq, "evaluate", {{"result", "1 (01h)"}, {"variablesReference", 0}}));
  seq = dap.request("evaluate", {{"expression", "y"}});
  EXPECT_EQ(dap.receive(),
            refused(seq, "evaluate", "\"y\" non è una variabile, una porta (porta N) o un registro"));

  // Malformed requests: each gets its error reply and the session goes on.
  dap.send_raw("{\"seq\": 50, \"type\": \"request\", \"command\": ");
  EXPECT_EQ(dap.receive(), refused(0, "", "richiesta non valida: il messaggio non è JSON"));
  dap.send_raw("{\"seq\": 51, \"type\": \"event\"}");
  EXPECT_EQ(dap.receive(),
            refused(51, "", "richiesta non valida: manca \"command\" o \"type\" non è \"request\""));
  seq = dap.request("ricomincia");
  EXPECT_EQ(dap.receive(), refused(seq, "ricomincia", "comando \"ricomincia\" sconosciuto"));
  seq = dap.request("setBreakpoints",
                    {{"source", {{"path", path("w.bas")}}}, {"breakpoints", {{{"line", "9"}}}}});
  EXPECT_EQ(dap.receive(), refused(seq, "setBreakpoints", "ogni punto di arresto vuole \"line\", un numero"));
  seq = dap.request("variables", {{"variablesReference", 9}});
  EXPECT_EQ(dap.receive(), refused(seq, "variables", "variablesReference 9 sconosciuto"));

  // Out of the sub: the line after the gosub, with the port the sub set.
  seq = dap.request("stepOut", {{"threadId", 1}});
  EXPECT_EQ(dap.receive(), ok(seq, "stepOut"));
  EXPECT_EQ(dap.event(&outputs), stopped("step"));
  EXPECT_EQ(outputs.back(),
            path("w.bas") + ":9  x = x + 1\n  tempo 0.008448 s, 33795 cicli\n  porta 1: 1  01h  00000001\n");
  seq = dap.request("stepIn", {{"threadId", 1}});
  EXPECT_EQ(dap.receive(), ok(seq, "stepIn"));
  EXPECT_EQ(dap.event(), stopped("step"));

  seq = dap.request("continue", {{"threadId", 1}});
  EXPECT_EQ(dap.receive(), ok(seq, "continue", {{"allThreadsContinued", true}}));
  EXPECT_EQ(dap.event(&outputs), (json{{"type", "event"}, {"event", "exited"}, {"body", {{"exitCode", 0}}}}));
  EXPECT_EQ(outputs.back(),
            "programma terminato (HALT) dopo 0.008 s di tempo simulato, 33860 cicli di clock\n");
  EXPECT_EQ(dap.event(), (json{{"type", "event"}, {"event", "terminated"}, {"body", json::object()}}));
  seq = dap.request("continue", {{"threadId", 1}});
  EXPECT_EQ(dap.receive(), refused(seq, "continue", "il programma è finito"));
  seq = dap.request("disconnect");
  EXPECT_EQ(dap.receive(), ok(seq, "disconnect"));
  EXPECT_EQ(dap.status(), 0);
}

TEST_F(DebuggerDap, AFaultStopsAsAnExceptionOnItsLine) {
  DapClient dap(dir_);
  open(dap, "giu.bas");
  int seq = dap.request("configurationDone");
  EXPECT_EQ(dap.receive(), ok(seq, "configurationDone"));
  std::vector<std::string> outputs;
  EXPECT_EQ(dap.event(&outputs),
            stopped("exception", {{"description", "errore alla riga 9"},
                                  {"text", "lo stack è sceso fino alla variabile \"x\" (indirizzo 8000h)"}}));
  EXPECT_EQ(outputs[0],
            path("giu.bas") +
                ":8: avviso: la variabile \"x\" è letta prima di ricevere un valore: all'accensione la RAM "
                "contiene valori a caso\n");
  EXPECT_EQ(outputs[1],
            path("giu.bas") + ":9: errore: lo stack è sceso fino alla variabile \"x\" (indirizzo 8000h)\n");
  seq = dap.request("stackTrace", {{"threadId", 1}});
  EXPECT_EQ(dap.receive()["body"]["stackFrames"][0]["line"], 9);
  seq = dap.request("disconnect");
  EXPECT_EQ(dap.receive(), ok(seq, "disconnect"));
}

TEST_F(DebuggerDap, WithoutTheFaultFilterAFaultEndsTheProgram) {
  DapClient dap(dir_);
  open(dap, "giu.bas");
  int seq = dap.request("setExceptionBreakpoints", {{"filters", json::array()}});
  EXPECT_EQ(dap.receive(), ok(seq, "setExceptionBreakpoints"));
  seq = dap.request("configurationDone");
  EXPECT_EQ(dap.receive(), ok(seq, "configurationDone"));
  EXPECT_EQ(dap.event(), (json{{"type", "event"}, {"event", "exited"}, {"body", {{"exitCode", 1}}}}));
  EXPECT_EQ(dap.event(), (json{{"type", "event"}, {"event", "terminated"}, {"body", json::object()}}));
}

TEST_F(DebuggerDap, PauseStopsARunningProgram) {
  fs::copy_file(fs::path(BASZ80_EXAMPLES_DIR) / "blink.bas", dir_ / "blink.bas");
  DapClient dap(dir_);
  open(dap, "blink.bas", {{"time", 1000}});
  int seq = dap.request("configurationDone");
  EXPECT_EQ(dap.receive(), ok(seq, "configurationDone"));
  seq = dap.request("pause", {{"threadId", 1}});
  EXPECT_EQ(dap.response(seq)["success"], true);
  EXPECT_EQ(dap.event(), stopped("pause"));
  seq = dap.request("stackTrace", {{"threadId", 1}});
  const json frames = dap.receive();
  EXPECT_EQ(frames["body"]["stackFrames"][0]["source"], source("blink.bas"));
  seq = dap.request("disconnect");
  EXPECT_EQ(dap.receive(), ok(seq, "disconnect"));
  EXPECT_EQ(dap.status(), 0);
}

// A variable and a port as data breakpoints: a stop after the write or the output.
TEST_F(DebuggerDap, DataBreakpointsOnAVariableAndAPort) {
  DapClient dap(dir_);
  open(dap, "porta.bas");
  int seq = dap.request("dataBreakpointInfo", {{"name", "x"}, {"variablesReference", 1}});
  EXPECT_EQ(dap.receive(),
            ok(seq, "dataBreakpointInfo",
               {{"dataId", "x"}, {"description", "quando cambia x"}, {"accessTypes", {"write"}}}));
  seq = dap.request("dataBreakpointInfo", {{"name", "zz"}});
  EXPECT_EQ(dap.receive(),
            ok(seq, "dataBreakpointInfo",
               {{"dataId", nullptr}, {"description", "\"zz\" non è una variabile o una porta"}}));
  seq = dap.request("setDataBreakpoints", {{"breakpoints", {{{"dataId", "porta 1"}}, {{"dataId", "y"}}}}});
  EXPECT_EQ(dap.receive(),
            ok(seq, "setDataBreakpoints",
               {{"breakpoints",
                 {{{"id", 1}, {"verified", true}},
                  {{"verified", false}, {"message", "\"y\" non è una variabile o una porta"}}}}}));
  seq = dap.request("configurationDone");
  EXPECT_EQ(dap.receive(), ok(seq, "configurationDone"));
  std::vector<std::string> outputs;
  EXPECT_EQ(dap.event(&outputs), stopped("data breakpoint", {{"hitBreakpointIds", {1}}}));
  EXPECT_EQ(outputs.back(),
            path("porta.bas") +
                ":6  x = 3\n  punto di arresto 1: la porta 1 è cambiata alla riga 5\n"
                "  tempo 0.000013 s, 54 cicli\n  cambiate: x 1 (era 0)\n  porta 1: 1  01h  00000001\n");
  seq = dap.request("setDataBreakpoints", {{"breakpoints", {{{"dataId", "x"}}}}});
  EXPECT_EQ(dap.receive(),
            ok(seq, "setDataBreakpoints", {{"breakpoints", {{{"id", 2}, {"verified", true}}}}}));
  seq = dap.request("continue", {{"threadId", 1}});
  EXPECT_EQ(dap.receive(), ok(seq, "continue", {{"allThreadsContinued", true}}));
  EXPECT_EQ(dap.event(&outputs), stopped("data breakpoint", {{"hitBreakpointIds", {2}}}));
  EXPECT_EQ(outputs.back(),
            path("porta.bas") +
                ":7  output #1, x\n  punto di arresto 2: la variabile x è cambiata alla riga 6\n"
                "  tempo 0.000018 s, 74 cicli\n  cambiate: x 3 (era 1)\n");
  seq = dap.request("disconnect");
  EXPECT_EQ(dap.receive(), ok(seq, "disconnect"));
}

TEST_F(DebuggerDap, LinesCountedFromZeroAsTheEditorSaidAtInitialize) {
  DapClient dap(dir_);
  open(dap, "w.bas", {{"stopOnEntry", true}}, false);
  // The path as the editor writes it comes back in every source.
  const std::string typed = fs::absolute(dir_).string() + "/./w.bas";
  const json as_typed = {{"name", "w.bas"}, {"path", typed}};
  int seq = dap.request("setBreakpoints", {{"source", {{"path", typed}}}, {"breakpoints", {{{"line", 6}}}}});
  EXPECT_EQ(dap.receive(),
            ok(seq, "setBreakpoints",
               {{"breakpoints", {{{"id", 1}, {"verified", true}, {"line", 6}, {"source", as_typed}}}}}));
  seq = dap.request("configurationDone");
  EXPECT_EQ(dap.receive(), ok(seq, "configurationDone"));
  EXPECT_EQ(dap.event(), stopped("entry"));
  seq = dap.request("continue", {{"threadId", 1}});
  EXPECT_EQ(dap.receive(), ok(seq, "continue", {{"allThreadsContinued", true}}));
  EXPECT_EQ(dap.event(), stopped("breakpoint", {{"hitBreakpointIds", {1}}}));
  seq = dap.request("stackTrace", {{"threadId", 1}});
  const json frames = dap.receive()["body"]["stackFrames"];
  EXPECT_EQ(frames[0]["line"], 6);  // line 7, wait 3
  EXPECT_EQ(frames[0]["source"], as_typed);
}

TEST_F(DebuggerDap, ALaunchThatCannotCompileIsRefused) {
  write_file(dir_ / "rotto.bas", "start\nendif\n");
  DapClient dap(dir_);
  const int init = dap.request("initialize", {{"adapterID", "basz80"}});
  EXPECT_EQ(dap.response(init)["success"], true);
  int seq = dap.request("stackTrace", {{"threadId", 1}});
  EXPECT_EQ(dap.receive(), refused(seq, "stackTrace", "nessun programma: prima serve la richiesta launch"));
  seq = dap.request("launch", {{"program", path("rotto.bas")}, {"stopOnEntry", "sì"}});
  EXPECT_EQ(dap.receive(),
            refused(seq, "launch", "richiesta non valida: un campo non è del tipo che il protocollo vuole"));
  seq = dap.request("launch", {{"program", path("rotto.bas")}});
  std::vector<json> events;
  const json reply = dap.response(seq, &events);
  EXPECT_EQ(reply["success"], false);
  EXPECT_NE(reply["message"].get<std::string>().find("rotto.bas:2: errore:"), std::string::npos) << reply;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["body"]["category"], "stderr");
  seq = dap.request("disconnect");
  EXPECT_EQ(dap.receive(), ok(seq, "disconnect"));
}

}  // namespace
}  // namespace basz80::test
