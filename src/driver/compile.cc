#include "driver/compile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "core/compilation.h"
#include "core/emit.h"
#include "core/listing.h"
#include "driver/toolchain.h"
#include "scanner/scanner.h"
#include "statements/checks.h"
#include "support/routines.h"
#include "text/failure.h"
#include "text/file_identity.h"
#include "text/native_path.h"
#include "text/output_file.h"
#include "text/text.h"

namespace basz80 {

namespace {

// The pass and the finishing steps; on failure the listing keeps its completed lines.
void run(Compilation& c, CompileResult& result) {
  c.facts.enabled = c.options.keep_program;
  try {
    if (c.options.origin) emit_origin(c, *c.options.origin);
    scan_source(c);
    c.line_number = 0;
    append_subroutine_section(c);
    write_support_routines(c);
    emit_end_directive(c);
    c.listing.flush();
    finish_warnings(c);
  } catch (const CompileError& error) {
    result.ok = false;
    result.failure = error_diagnostic(c, error);
  } catch (const std::bad_alloc&) {
    result.ok = false;
    result.failure = error_diagnostic(c, CompileError("memoria insufficiente"));
  }
  if (!result.ok) {
    c.listing.drop_partial_line();
    try {
      c.listing.flush();
    } catch (const CompileError&) {
    }
  }
  if (result.failure) result.message = format_diagnostic(*result.failure);
  for (const Warning& w : c.warnings) result.warnings.push_back(format_diagnostic(warning_diagnostic(c, w)));
  result.warning_count = c.warning_report.count;
  if (result.ok && c.options.keep_program) collect_program(c, result.program, result.facts);
}

// Past this size the subroutine section goes to an anonymous temporary file. At 4 MB its
// buffer doubled to 8 MB before the first spill, most of a run's 11 MB peak (10^6
// statements); at 1 MB the peak is 4 MB, and a section that large is rare. 512 KiB took
// 3*10^6 statements of the benchmark mix from 10.4 MB to 9.9 MB, at the same speed.
constexpr std::size_t kSpillSize = 1 << 19;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

CompileResult failure(const std::string& text) {
  CompileResult result;
  result.ok = false;
  result.failure = Diagnostic{};
  result.failure->text = text;
  result.message = format_diagnostic(*result.failure);
  return result;
}

CompileResult open_failure(const std::string& verb, const std::string& name, int error) {
  return failure("impossibile " + verb + " \"" + name + "\": " + describe_errno(error));
}

// True when `listing_name` names the file open as `source`.
bool is_same_file(std::FILE* source, const std::string& listing_name) {
  const std::optional<FileIdentity> read = identity_of(source);
  const std::optional<FileIdentity> written = identity_of(listing_name);
  return read && written && *read == *written;
}

}  // namespace

CompileResult compile_text(std::string_view source, const Options& options, std::string_view source_name,
                           DiagnosticSink* sink) {
  CompileResult result;
  LineReader reader(source);
  Sink listing;
  Compilation c(reader, listing, options, std::string(source_name));
  c.warning_report.sink = sink;
  run(c, result);
  result.listing = std::string(listing.completed());
  if (options.keep_program) result.program.text = result.listing;
  return result;
}

CompileResult compile_file(const std::string& source_name, const std::string& listing_name,
                           const Options& options, DiagnosticSink* sink) {
  std::error_code ec;
  if (std::filesystem::is_directory(path_of(source_name), ec))
    return open_failure("aprire", source_name, EISDIR);
  File source(open_file(source_name, "rb"));
  if (!source) return open_failure("aprire", source_name, errno);
  if (is_same_file(source.get(), listing_name))
    return failure("il listato \"" + listing_name + "\" è il sorgente stesso: nessun file è stato scritto");

  CompileResult result;
  try {
    OutputFile listing_file(listing_name);
    LineReader reader(source.get());
    Sink listing(listing_file.file(), listing_name);
    Compilation c(reader, listing, options, source_name);
    c.warning_report.sink = sink;
    if (options.keep_program) listing.keep_copy(&result.program.text);
    c.spool.spill_past(kSpillSize);
    run(c, result);
    if (std::ferror(source.get())) {
      const int error = errno;
      result.ok = false;
      result.failure = diagnostic_of(CompileError("errore di lettura del sorgente: " + describe_errno(error),
                                                  std::max<std::int64_t>(c.line_number, 1)),
                                     source_name, c.line_number);
      result.message = format_diagnostic(*result.failure);
    }
    try {
      listing_file.commit();
    } catch (const CompileError& error) {
      if (result.ok) result = failure(error.what());
    }
  } catch (const CompileError& error) {
    return failure(error.what());
  } catch (const std::bad_alloc&) {
    return failure("memoria insufficiente");
  }
  return result;
}

}  // namespace basz80
