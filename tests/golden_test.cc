// Whole programs: each golden/NAME.bas compiles to exactly golden/NAME.msa. A
// golden/NAME.err beside them holds the one-line message of a compile that fails,
// and NAME.msa then holds the listing that the failure leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/compile.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = BASZ80_GOLDEN_DIR;

using basz80::testing::first_difference;
using basz80::testing::read_bytes;

std::vector<std::string> golden_names() { return basz80::testing::bas_names(kGoldenDir); }

std::string without_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, CompilesToItsListing) {
  const fs::path base = kGoldenDir / GetParam();
  const fs::path err_path = fs::path(base).replace_extension(".err");
  const std::string source = read_bytes(fs::path(base).replace_extension(".bas"));
  const std::string expected = read_bytes(fs::path(base).replace_extension(".msa"));
  ASSERT_FALSE(expected.empty()) << "missing " << base.string() << ".msa";

  const basz80::CompileResult result = basz80::compile_text(source, {}, GetParam() + ".bas");
  if (fs::exists(err_path)) {
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, without_line_end(read_bytes(err_path)));
  } else {
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "");
  }
  EXPECT_TRUE(result.listing == expected) << first_difference(expected, result.listing);
}

// Letters fold to small letters before anything looks at a line, so the program
// written in capitals compiles to the same listing, whatever the length of its lines.
TEST_P(Golden, InCapitalsCompilesToTheSameListing) {
  const fs::path base = kGoldenDir / GetParam();
  std::string source = read_bytes(fs::path(base).replace_extension(".bas"));
  const basz80::CompileResult as_written = basz80::compile_text(source, {}, GetParam() + ".bas");
  for (char& ch : source)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  const basz80::CompileResult in_capitals = basz80::compile_text(source, {}, GetParam() + ".bas");
  EXPECT_EQ(in_capitals.ok, as_written.ok);
  EXPECT_TRUE(in_capitals.listing == as_written.listing)
      << first_difference(as_written.listing, in_capitals.listing);
}

INSTANTIATE_TEST_SUITE_P(Programs, Golden, ::testing::ValuesIn(golden_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(GoldenDirectory, HoldsPrograms) { EXPECT_GE(golden_names().size(), 3U); }

}  // namespace
