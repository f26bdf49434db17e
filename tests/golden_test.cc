// Whole programs: each golden/NAME.bas compiles to exactly golden/NAME.msa. A
// golden/NAME.err beside them holds the one-line message of a compile that fails,
// and NAME.msa then holds the listing that the failure leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "driver/compile.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = BASZ80_GOLDEN_DIR;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> golden_names() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(kGoldenDir))
    if (entry.path().extension() == ".bas") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Lines cut at LF, each keeping its CR so that a lost or added CR shows.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start + 1));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string shown(const std::string& line) {
  std::string out;
  for (char ch : line) {
    if (ch == '\r')
      out += "\\r";
    else if (ch == '\n')
      out += "\\n";
    else
      out += ch;
  }
  return out;
}

// A unified-diff-like view around the first line where the two texts differ.
std::string first_difference(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> want = lines_of(expected);
  const std::vector<std::string> got = lines_of(actual);
  std::size_t first = 0;
  while (first < want.size() && first < got.size() && want[first] == got[first]) ++first;
  const std::size_t from = first < 3 ? 0 : first - 3;
  std::ostringstream out;
  out << "--- expected\n+++ actual\n@@ line " << first + 1 << " @@\n";
  for (std::size_t i = from; i < first; ++i) out << "  " << shown(want[i]) << "\n";
  for (std::size_t i = first; i < std::min(want.size(), first + 6); ++i) out << "- " << shown(want[i]) << "\n";
  for (std::size_t i = first; i < std::min(got.size(), first + 6); ++i) out << "+ " << shown(got[i]) << "\n";
  return out.str();
}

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

INSTANTIATE_TEST_SUITE_P(Programs, Golden, ::testing::ValuesIn(golden_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(GoldenDirectory, HoldsPrograms) { EXPECT_GE(golden_names().size(), 3U); }

}  // namespace
