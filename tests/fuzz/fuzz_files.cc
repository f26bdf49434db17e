// libFuzzer target for the file level: a name, a source and the state of the folder
// (an old listing, a listing linked to the source) in a scratch folder, compiled by
// compile_file. The listing on disk must be exactly what the same compilation gives in
// memory, the message must be one line, and no temporary file may stay behind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "driver/compile.h"
#include "driver/file_names.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void check(bool condition) {
  if (!condition) std::abort();
}

bool one_line(std::string_view message) {
  for (char ch : message)
    if (static_cast<unsigned char>(ch) < 0x20) return false;
  return true;
}

// The scratch folder, made once and entered, so that every relative name lands in it;
// removed when the fuzzer exits.
struct Scratch {
  fs::path dir;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "basz80_fuzz_files_XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr);
    check(chdir(pattern.c_str()) == 0);
    dir = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const fs::path& scratch() {
  static const Scratch folder;
  return folder.dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const fs::path& dir = scratch();
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());

  // Byte 0: options and the state of the folder; then the name up to a line feed
  // (at most 40 bytes, "/" kept out so that nothing is read or written elsewhere);
  // the rest is the source.
  const std::uint8_t flags = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t name_end = std::min(rest.find('\n'), std::min<std::size_t>(rest.size(), 40));
  std::string typed(rest.substr(0, name_end));
  for (char& ch : typed)
    if (ch == '/') ch = '_';
  const std::string_view source = rest.substr(std::min(rest.size(), name_end + 1));
  basz80::Options options;
  options.syntax = (flags & 1) != 0 ? basz80::Syntax::pasmo : basz80::Syntax::classic;
  options.annotate = (flags & 2) != 0;
  options.warnings = (flags & 4) != 0;

  if (basz80::name_problem(typed)) return 0;
  // The source under the typed name, or the folded one; sometimes none at all.
  std::string source_file = typed + ".bas";
  if ((flags & 8) != 0) source_file = typed;
  if ((flags & 0x30) != 0x30 && !typed.empty() && typed != "." && typed != "..") {
    std::ofstream(source_file, std::ios::binary) << source;
  }
  const basz80::FileNames files = basz80::resolve_file_names(typed);
  const bool source_exists = fs::is_regular_file(files.source);
  const std::string old_listing = "old listing\r\n";
  std::error_code ec;
  switch ((flags >> 6) & 3) {
    case 1: std::ofstream(files.listing, std::ios::binary) << old_listing; break;
    case 2: fs::create_symlink(files.source, files.listing, ec); break;
    case 3: fs::create_hard_link(files.source, files.listing, ec); break;
    default: break;
  }
  const bool linked = ((flags >> 6) & 3) >= 2 && !ec && source_exists;
  const std::string source_before = source_exists ? read_file(files.source) : std::string();

  const basz80::CompileResult result = basz80::compile_file(files.source, files.listing, options);
  check(one_line(result.message));
  for (const std::string& warning : result.warnings) check(one_line(warning));
  if (source_exists) check(read_file(files.source) == source_before);
  if (linked) {
    check(!result.ok);
  } else if (source_exists && fs::is_regular_file(files.source) && files.source != files.listing) {
    const basz80::CompileResult memory = basz80::compile_text(source_before, options, files.source);
    check(result.ok == memory.ok);
    check(result.message == memory.message);
    check(result.warnings == memory.warnings);
    check(read_file(files.listing) == memory.listing);
  }
  // Only the files made here remain: no temporary listing.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    check(name == source_file || name == files.listing || name == files.source);
  }
  return 0;
}
