// Where the assembler step finds pasmo: on Windows first beside basz80.exe, where the
// zip puts it; then the variable BASZ80_PASMO, then the folders PATH names, and only those.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace basz80 {

/// Where to find pasmo and how long to let it run.
struct AssemblerSettings {
  std::string pasmo_variable;  ///< the value of BASZ80_PASMO; empty when unset
  std::string path_variable;   ///< the value of PATH; empty when unset
  std::string program_folder;  ///< searched first; on Windows basz80.exe's folder, else empty
  std::chrono::milliseconds time_limit{30000};

  /// The settings read from this process's environment.
  static AssemblerSettings from_environment();
};

/// The pasmo to run: the one in `program_folder` when there is one, else BASZ80_PASMO
/// when set, else the first one in the folders PATH
/// names; an empty element names no folder, so the current folder is searched only when
/// PATH names it. Throws CompileError at line 0 saying how to install it when there is
/// none, and that PATH is empty when it names no folder.
std::filesystem::path find_assembler(const AssemblerSettings& settings);

}  // namespace basz80
