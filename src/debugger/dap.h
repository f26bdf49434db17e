// basz80 --dap: the Debug Adapter Protocol over standard input and output, for editors
// (VS Code and others), on the stepping engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "board/board.h"
#include "debugger/engine.h"
#include "debugger/source.h"

namespace basz80::debugger {

/// The launch request's arguments.
struct LaunchRequest {
  std::string program;  ///< the source, as the editor names it
  double clock_mhz = 4.0;
  double time_seconds = 10.0;
  std::string scenario;            ///< the --input file; empty for none
  std::vector<std::string> ports;  ///< "PORT=VALUE", as --in takes them
  bool stop_on_entry = false;
};

/// A program compiled, assembled and on its board, ready to start.
struct Launched {
  AssembledProgram program;
  SourceText source;
  std::unique_ptr<board::Board> board;
  std::vector<std::unique_ptr<board::BoardListener>> listeners;  ///< told before the engine
  std::unique_ptr<Engine> engine;
  std::string summary_note;  ///< after the summary line: the board's name and clock, or empty
};

/// Compiles and assembles the program a launch names and puts it on a board. Throws
/// CompileError with the message for the editor.
using Launcher = std::function<std::unique_ptr<Launched>(const LaunchRequest&)>;

class DapServer {
 public:
  /// Reads requests from the file descriptor `in`, writes to `out`.
  DapServer(int in, int out, Launcher launcher);
  ~DapServer();
  DapServer(const DapServer&) = delete;
  DapServer& operator=(const DapServer&) = delete;

  /// Serves until disconnect or the end of the input; returns the exit status.
  int serve();
  /// An output event: `text` (a line end is added) in the editor's console, in
  /// `category` ("console", "stdout", "stderr").
  void output(const std::string& text, const char* category);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace basz80::debugger
