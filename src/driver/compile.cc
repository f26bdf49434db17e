#include "driver/compile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/compilation.h"
#include "core/emit.h"
#include "core/listing.h"
#include "scanner/scanner.h"
#include "statements/checks.h"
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

// The pass and the finishing steps; on failure the listing keeps its completed lines.
void run(Compilation& c, CompileResult& result) {
  try {
    scan_source(c);
    c.line_number = 0;
    append_subroutine_section(c);
    write_support_routines(c);
    emit_end_directive(c);
    c.listing.flush();
    finish_warnings(c);
  } catch (const CompileError& error) {
    result.ok = false;
    result.message = error_message(c, error);
    c.listing.drop_partial_line();
    try {
      c.listing.flush();
    } catch (const CompileError&) {
    }
  }
  for (const Warning& w : c.warnings) result.warnings.push_back(warning_message(c, w));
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
