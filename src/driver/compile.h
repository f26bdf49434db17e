// One whole compilation, from source bytes to listing bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/assembler.h"
#include "core/options.h"
#include "text/diagnostic.h"

namespace basz80 {

/// What an in-memory compilation produced.
struct CompileResult {
  std::string listing;                ///< the listing; on failure the lines completed before it
  bool ok = true;                     ///< false when the run ended by the failure path
  std::string message;                ///< on failure: the one-line Italian message
  std::optional<Diagnostic> failure;  ///< on failure: its record
  std::vector<std::string> warnings;  ///< one line each, "prog.bas:12: avviso: ..."
  std::int64_t warning_count = 0;     ///< warnings found, kept here or handed to the hook
  /// With Options::keep_program: the listing with each line's origin, and the memory.
  Listing program;
  ProgramFacts facts;
};

/// Compiles `source` (the bytes of a .bas file) in memory. `source_name` only names the
/// file in messages. Warnings go to `sink` as they are found when it is set, else into
/// the result.
CompileResult compile_text(std::string_view source, const Options& options = {},
                           std::string_view source_name = "prog.bas", DiagnosticSink* sink = nullptr);

/// Compiles the file `source_name` into the file `listing_name`. The failure is
/// returned, not printed; warnings go to `sink` as they are found when it is set, else
/// into the result. With Options::keep_program the listing's text is kept as it is
/// written, for the assembler.
/// The listing is written under a temporary name and replaces `listing_name` when the
/// run ends, on failure too (with the lines completed before it). A source that cannot
/// be opened, or that is the listing file itself, leaves every file as it was.
CompileResult compile_file(const std::string& source_name, const std::string& listing_name,
                           const Options& options = {}, DiagnosticSink* sink = nullptr);

}  // namespace basz80
