// The output file that replaces its target whole: committed, discarded, abandoned.
#include "text/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "text/failure.h"

namespace fs = std::filesystem;

namespace basz80 {
namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("basz80_output_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "t.msa", std::ios::binary) << "old";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::set<std::string> names() const {
    std::set<std::string> result;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
      result.insert(entry.path().filename());
    return result;
  }
  std::string target() const { return (dir_ / "t.msa").string(); }
  fs::path dir_;
};

TEST_F(OutputFileTest, CommitReplacesTheTargetWhole) {
  OutputFile out(target());
  std::fputs("new", out.file());
  std::fflush(out.file());
  EXPECT_EQ(read_file(target()), "old");  // untouched until the commit
  EXPECT_EQ(names().size(), 2U);          // the target and the temporary file
  out.commit();
  EXPECT_EQ(read_file(target()), "new");
  EXPECT_EQ(names(), (std::set<std::string>{"t.msa"}));
}

TEST_F(OutputFileTest, DiscardOrDestructionLeavesTheTargetAsItWas) {
  for (const bool discard : {true, false}) {
    {
      OutputFile out(target());
      std::fputs("new", out.file());
      if (discard) out.discard();
    }
    EXPECT_EQ(read_file(target()), "old");
    EXPECT_EQ(names(), (std::set<std::string>{"t.msa"}));
  }
}

TEST_F(OutputFileTest, ALinkKeepsPointingToTheReplacedFile) {
  fs::create_directories(dir_ / "elsewhere");
  std::ofstream(dir_ / "elsewhere" / "real.msa", std::ios::binary) << "old";
  fs::create_symlink("elsewhere/real.msa", dir_ / "link.msa");
  fs::create_symlink("nowhere.msa", dir_ / "dangling.msa");
  for (const char* name : {"link.msa", "dangling.msa"}) {
    OutputFile out((dir_ / name).string());
    std::fputs("new", out.file());
    out.commit();
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.msa"));
  EXPECT_EQ(read_file(dir_ / "elsewhere" / "real.msa"), "new");
  EXPECT_FALSE(fs::is_symlink(dir_ / "dangling.msa"));
  EXPECT_EQ(read_file(dir_ / "dangling.msa"), "new");
  EXPECT_EQ(names(), (std::set<std::string>{"dangling.msa", "elsewhere", "link.msa", "t.msa"}));
  EXPECT_EQ(fs::directory_iterator(dir_ / "elsewhere")->path().filename(), "real.msa");
}

TEST_F(OutputFileTest, NewTargetAndDevices) {
  OutputFile fresh((dir_ / "n.msa").string());
  std::fputs("x", fresh.file());
  fresh.commit();
  EXPECT_EQ(read_file(dir_ / "n.msa"), "x");
  OutputFile device("/dev/null");
  std::fputs("x", device.file());
  device.commit();
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(OutputFileTest, FailuresAreOneMessage) {
  struct Row {
    std::string target;
    std::string message;
  };
  const Row rows[] = {
      {(dir_ / "no" / "t.msa").string(),
       "impossibile creare \"" + (dir_ / "no" / "t.msa").string() + "\": cartella inesistente"},
      {dir_.string(), "impossibile creare \"" + dir_.string() + "\": è una cartella"},
  };
  for (const Row& row : rows) {
    try {
      OutputFile out(row.target);
      ADD_FAILURE() << row.target;
    } catch (const CompileError& error) {
      EXPECT_EQ(error.what(), row.message);
      EXPECT_EQ(error.line(), kNoLine);
    }
  }
  OutputFile full("/dev/full");
  std::fputs("x", full.file());
  try {
    full.commit();
    ADD_FAILURE() << "/dev/full";
  } catch (const CompileError& error) {
    EXPECT_EQ(std::string(error.what()), "errore di scrittura su \"/dev/full\": disco pieno");
  }
}

}  // namespace
}  // namespace basz80
