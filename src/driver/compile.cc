#include "driver/compile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "codegen/emit.h"
#include "driver/compiler_state.h"
#include "driver/warnings.h"
#include "scanner/scanner.h"
#include "support/routines.h"
#include "text/failure.h"
#include "text/text.h"

namespace basz80 {

namespace {

std::string describe_errno(int error) {
  switch (error) {
    case ENOENT: return "file inesistente";
    case ENOTDIR: return "cartella inesistente";
    case EACCES:
    case EPERM: return "accesso negato";
    case EISDIR: return "è una cartella";
    case ENAMETOOLONG: return "nome troppo lungo";
    case EINVAL: return "nome non valido";
    case EMFILE:
    case ENFILE: return "troppi file aperti";
    case ENOSPC: return "disco pieno";
    case EROFS: return "file system in sola lettura";
    default: return std::strerror(error);
  }
}

// True when reading `lines` back gives the very same lines: every CR and LF belongs to a
// CR LF line end and no line is longer than a text may be.
bool reads_back_unchanged(std::string_view lines) {
  std::size_t start = 0;
  while (start < lines.size()) {
    const void* found = std::memchr(lines.data() + start, '\n', lines.size() - start);
    if (found == nullptr) return false;
    const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - lines.data());
    if (end == start || lines[end - 1] != '\r' || end - 1 - start > kMaxTextLength) return false;
    if (std::memchr(lines.data() + start, '\r', end - 1 - start) != nullptr) return false;
    start = end + 1;
  }
  return true;
}

// Copies the subroutine section under its heading. It is read back line by line,
// as the lines of a file would be.
void append_subroutine_spool(Compilation& c) {
  if (c.state.output_channel == 3)
    throw CompileError("sub \"" + c.open_sub_name + "\" non chiusa da endsub alla fine del sorgente",
                       c.open_sub_line);
  if (c.spool.empty()) return;
  emit_label(c, "; subroutines usate nel programma");
  const std::string_view spool = c.spool.completed();
  // Only a source line can bring a CR or LF into a listing line.
  const bool plain = !c.source.kept_line_break() && c.spool.longest_line() <= kMaxTextLength;
  if (plain || reads_back_unchanged(spool)) {
    c.listing.write_lines_of(c.spool);
    return;
  }
  LineReader reader(spool);
  std::string line;
  while (!reader.at_end()) {
    reader.read_line(line);
    write_line(c.listing, line);
  }
}

std::string format_message(const Compilation& c, const CompileError& error) {
  const int line = error.line() == kCurrentLine ? c.line_number : error.line();
  if (line > 0) return c.source_name + ":" + std::to_string(line) + ": errore: " + error.what();
  return std::string("basz80: errore: ") + error.what();
}

// The pass and the finishing steps; on failure the listing keeps its completed lines.
void run(Compilation& c, CompileResult& result) {
  try {
    scan_source(c);
    c.line_number = 0;
    append_subroutine_spool(c);
    write_support_routines(c);
    emit_end_directive(c);
    c.listing.flush();
    finish_warnings(c);
  } catch (const CompileError& error) {
    result.ok = false;
    result.message = format_message(c, error);
    c.listing.drop_partial_line();
    try {
      c.listing.flush();
    } catch (const CompileError&) {
    }
  }
  for (const Warning& w : c.warnings)
    result.warnings.push_back(c.source_name + ":" + std::to_string(w.line) + ": avviso: " + w.message);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

CompileResult open_failure(const std::string& verb, const std::string& name, int error) {
  CompileResult result;
  result.ok = false;
  result.message = "basz80: errore: impossibile " + verb + " \"" + name + "\": " + describe_errno(error);
  return result;
}

}  // namespace

CompileResult compile_text(std::string_view source, const Options& options, std::string_view source_name) {
  CompileResult result;
  LineReader reader(source);
  Sink listing;
  Compilation c(reader, listing, options, std::string(source_name));
  run(c, result);
  result.listing = std::string(listing.completed());
  return result;
}

CompileResult compile_file(const std::string& source_name, const std::string& listing_name,
                           const Options& options) {
  std::error_code ec;
  if (std::filesystem::is_directory(source_name, ec)) return open_failure("aprire", source_name, EISDIR);
  File source(std::fopen(source_name.c_str(), "rb"));
  if (!source) return open_failure("aprire", source_name, errno);
  File listing_file(std::fopen(listing_name.c_str(), "wb"));
  if (!listing_file) return open_failure("creare", listing_name, errno);

  CompileResult result;
  LineReader reader(source.get());
  Sink listing(listing_file.get(), listing_name);
  Compilation c(reader, listing, options, source_name);
  run(c, result);
  if (std::fclose(listing_file.release()) != 0 && result.ok) {
    result.ok = false;
    result.message =
        "basz80: errore: errore di scrittura su \"" + listing_name + "\": " + describe_errno(errno);
  }
  return result;
}

}  // namespace basz80
