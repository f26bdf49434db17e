// What the tables of warnings share: a source made of a frame and a row's lines, the
// check that it gives exactly its warnings, and the check that warnings never change the
// listing.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/compile.h"

namespace basz80::test {

/// The lines of `frame`, then `lines`, each ended by CR LF.
inline std::string source_text(const std::vector<std::string>& frame, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : frame) text += line + "\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

/// `source` compiles and gives exactly `warnings`, in order.
inline void expect_warnings(const std::string& source, const std::vector<std::string>& warnings) {
  const CompileResult result = compile_text(source);
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.warnings, warnings);
}

/// With warnings off `source` gives none and the same listing; returns the two runs.
inline std::pair<CompileResult, CompileResult> expect_same_listing_without_warnings(
    const std::string& source) {
  Options quiet;
  quiet.warnings = false;
  CompileResult loud = compile_text(source);
  CompileResult silent = compile_text(source, quiet);
  EXPECT_EQ(loud.listing, silent.listing);
  EXPECT_TRUE(silent.warnings.empty());
  return {std::move(loud), std::move(silent)};
}

}  // namespace basz80::test
