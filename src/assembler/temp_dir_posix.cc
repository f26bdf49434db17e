// The private folder pasmo works in, on POSIX systems (and under emscripten, whose file
// system is POSIX's).
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "assembler/process.h"
#include "text/failure.h"

namespace basz80 {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) throw CompileError("impossibile trovare la cartella dei file temporanei", kNoLine);
  std::string name = (base / "basz80-XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr)
    throw CompileError("impossibile creare una cartella temporanea in \"" + base.string() + "\"", kNoLine);
  path_ = name;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace basz80
