// The pasmo syntax is meant for both assemblers Debian packages: z80asm must accept every
// listing pasmo accepts and make the same bytes of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/compile.h"
#include "harness.h"
#include "listing_files.h"

namespace {

namespace fs = std::filesystem;

TEST(Z80asm, AssemblesTheExamplesLikePasmo) {
  for (const std::string& name : basz80::testing::bas_names(BASZ80_EXAMPLES_DIR)) {
    SCOPED_TRACE(name);
    const std::string listing =
        basz80::testing::read_bytes(fs::path(BASZ80_EXAMPLES_DIR) / (name + ".pasmo.msa"));
    EXPECT_EQ(basz80::e2e::assemblers_agree(listing), "");
  }
}

TEST(Z80asm, AssemblesEveryStatementLikePasmo) {
  basz80::Options options;
  options.syntax = basz80::Syntax::pasmo;
  const auto result = basz80::compile_text(
      basz80::testing::read_bytes(fs::path(BASZ80_GOLDEN_DIR) / "controller.bas"), options);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(basz80::e2e::assemblers_agree(result.listing), "");
}

}  // namespace
