// Whole runs of the basz80 executable, each in a scratch folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace basz80::test {

namespace fs = std::filesystem;

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("basz80_run_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs basz80 with `arguments` in the folder, `input` on standard input.
  // Standard output goes to `out`, "stdout.txt" unless told.
  RunResult run(const std::vector<std::string>& arguments, const std::string& input = "",
                const std::string& out = "stdout.txt") {
    write_file(dir_ / "stdin.txt", input);
    std::string command = "cd '" + dir_.string() + "' && NO_COLOR=1 '" BASZ80_EXE "'";
    for (const std::string& a : arguments) command += " '" + a + "'";
    command += " < stdin.txt > " + out + " 2> stderr.txt";
    const int raw = std::system(command.c_str());
    RunResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir_ / "stdout.txt"),
                     read_file(dir_ / "stderr.txt")};
    fs::remove(dir_ / "stdin.txt");
    fs::remove(dir_ / "stdout.txt");
    fs::remove(dir_ / "stderr.txt");
    return result;
  }
  fs::path dir_;
};

}  // namespace basz80::test
