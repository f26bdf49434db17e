// One whole compilation, from source bytes to listing bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/options.h"

namespace basz80 {

/// What an in-memory compilation produced.
struct CompileResult {
  std::string listing;                ///< the listing; on failure the lines completed before it
  bool ok = true;                     ///< false when the run ended by the failure path
  std::string message;                ///< on failure: the one-line Italian message
  std::vector<std::string> warnings;  ///< one line each, "prog.bas:12: avviso: ..."
};

/// Compiles `source` (the bytes of a .bas file) in memory. `source_name` only names the
/// file in messages.
CompileResult compile_text(std::string_view source, const Options& options = {},
                           std::string_view source_name = "prog.bas");

/// Compiles the file `source_name` into the file `listing_name`. Messages and warnings
/// are returned, not printed. A source that cannot be opened leaves no listing behind.
CompileResult compile_file(const std::string& source_name, const std::string& listing_name,
                           const Options& options = {});

}  // namespace basz80
