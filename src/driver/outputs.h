// The files a run reads and writes, checked against each other before anything is written.
#pragma once

#include <string>

#include "driver/file_names.h"
#include "driver/toolchain.h"

namespace basz80 {

/// Throws CompileError (no line) when a file the run would write is a file it reads
/// (the source, the scenario), another of its outputs, or a folder; nothing has been
/// written then. `base` is the path of the HEX, binary and map without extension.
void check_outputs(const FileNames& files, const ToolchainOptions& tools, const std::string& base);

}  // namespace basz80
