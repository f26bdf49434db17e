// The programs in examples/: each NAME.bas compiles, in memory, to exactly the listings
// checked in beside it, NAME.msa (classic syntax) and NAME.pasmo.msa (--syntax=pasmo),
// so a change in the compiler's output shows here until the listings are written again.
// The examples are meant to be copied, so they also compile without a warning under -W.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/compile.h"

namespace {

namespace fs = std::filesystem;

const fs::path kExamplesDir = BASZ80_EXAMPLES_DIR;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> example_names() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(kExamplesDir))
    if (entry.path().extension() == ".bas") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Lines cut after each LF, with CR and LF shown, so that a lost or added CR is visible.
std::vector<std::string> shown_lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (const char ch : text) {
    lines.back() += ch == '\r' ? std::string("\\r") : ch == '\n' ? std::string("\\n") : std::string(1, ch);
    if (ch == '\n') lines.emplace_back();
  }
  return lines;
}

// The first line, counted from 1, where the two texts differ.
std::string first_difference(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> want = shown_lines(expected);
  const std::vector<std::string> got = shown_lines(actual);
  std::size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  return "first difference at line " + std::to_string(i + 1) + ":\n- " + (i < want.size() ? want[i] : "") +
         "\n+ " + (i < got.size() ? got[i] : "");
}

class Example : public ::testing::TestWithParam<std::string> {};

TEST_P(Example, CompilesToItsCheckedInListings) {
  const std::string source = read_bytes(kExamplesDir / (GetParam() + ".bas"));
  struct Case {
    basz80::Syntax syntax;
    const char* listing_suffix;
  };
  for (const Case& c : {Case{basz80::Syntax::classic, ".msa"}, Case{basz80::Syntax::pasmo, ".pasmo.msa"}}) {
    const fs::path listing_path = kExamplesDir / (GetParam() + c.listing_suffix);
    SCOPED_TRACE(listing_path.string());
    const std::string expected = read_bytes(listing_path);
    ASSERT_FALSE(expected.empty()) << "missing " << listing_path.string();

    basz80::Options options;
    options.syntax = c.syntax;
    const basz80::CompileResult result = basz80::compile_text(source, options, GetParam() + ".bas");
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_TRUE(result.listing == expected) << first_difference(expected, result.listing);
  }
}

TEST_P(Example, CompilesWithoutWarnings) {
  basz80::Options options;
  options.warnings = true;
  const basz80::CompileResult result =
      basz80::compile_text(read_bytes(kExamplesDir / (GetParam() + ".bas")), options, GetParam() + ".bas");
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.warnings, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Programs, Example, ::testing::ValuesIn(example_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(ExamplesDirectory, HoldsTheExamples) {
  EXPECT_EQ(example_names(), (std::vector<std::string>{"asm", "blink", "buttons", "contatore", "semaforo"}));
}

}  // namespace
