// The language server: the protocol's messages in, the replies and the diagnostics
// out, over one open document or many.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/document.h"
#include "lsp/names.h"
#include "text/diagnostic.h"

namespace basz80::lsp {

/// A variable as the compiler placed it.
struct VariableFact {
  std::string name;
  std::uint32_t address = 0;
  std::int64_t line = 0;  ///< the line that declares it
};

/// What the compiler found in a document.
struct DocumentCheck {
  std::vector<Diagnostic> diagnostics;  ///< the warnings, then the error that ended the run
  std::vector<VariableFact> variables;  ///< empty when the run failed
};

/// The compiler as the server uses it, handed in by the command line.
struct Checker {
  /// Compiles `text`; `name` names the file in messages.
  std::function<DocumentCheck(std::string_view text, const std::string& name)> compile;
  /// The memory layout as the way to the board checks it (through the assembler): run
  /// when a document is opened or saved. May be empty.
  std::function<std::vector<Diagnostic>(std::string_view text, const std::string& name)> layout;
};

/// A document the editor holds open, with what the compiler said of its text.
struct OpenDocument {
  std::string uri;
  std::string name;  ///< the file's name, for messages
  Document document{""};
  std::int64_t version = 0;
  DocumentCheck check;
  std::vector<Diagnostic> layout;  ///< from the latest open or save, when no change followed
  Statements statements;
  DocumentNames names;
};

class Server {
 public:
  Server(Checker checker, std::string version) : checker_(std::move(checker)), version_(std::move(version)) {}

  /// Handles one message body; returns the bodies to send, in order.
  std::vector<std::string> handle(std::string_view body);
  /// The bodies to send for a frame that could not be read.
  std::vector<std::string> malformed_frame();
  /// True once the editor sent exit.
  bool exited() const { return exited_; }
  /// The status the server ends with: 0 after shutdown and exit, 1 otherwise.
  int exit_status() const { return shut_down_ ? 0 : 1; }

 private:
  void request(const nlohmann::json& id, const std::string& method, const nlohmann::json& params);
  void notification(const std::string& method, const nlohmann::json& params);
  nlohmann::json initialize(const nlohmann::json& params);
  void open(const nlohmann::json& params);
  void change(const nlohmann::json& params);
  void recheck(OpenDocument& document, bool layout);
  OpenDocument& document_of(const nlohmann::json& params);
  void reply(const nlohmann::json& id, nlohmann::json result);
  void error(const nlohmann::json& id, int code, const std::string& message);
  void send(const nlohmann::json& message);

  Checker checker_;
  std::string version_;
  Encoding encoding_ = Encoding::utf16;
  bool initialized_ = false;
  bool shut_down_ = false;
  bool exited_ = false;
  std::map<std::string, OpenDocument> documents_;
  std::vector<std::string> out_;
};

/// Serves the messages of `in` on `out` until exit or the end of the input; returns the
/// exit status.
int serve(std::FILE* in, std::FILE* out, Server& server);

}  // namespace basz80::lsp
