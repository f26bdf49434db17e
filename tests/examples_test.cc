// The programs in examples/: each NAME.bas compiles, in memory, to exactly the listings
// checked in beside it, NAME.msa (classic syntax) and NAME.pasmo.msa (--syntax=pasmo),
// so a change in the compiler's output shows here until the listings are written again.
// The examples are meant to be copied, so they also compile without a warning under -W.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/compile.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kExamplesDir = BASZ80_EXAMPLES_DIR;

using basz80::testing::first_difference;
using basz80::testing::read_bytes;

std::vector<std::string> example_names() { return basz80::testing::bas_names(kExamplesDir); }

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
