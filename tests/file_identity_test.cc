// File identities and the clash check of a run's files, in a scratch folder holding a
// source, links to it, another file with the same bytes, a folder and a link to it.
#include "text/file_identity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace basz80 {
namespace {

class FileIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("basz80_identity_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "d");
    std::ofstream(dir_ / "p.bas", std::ios::binary) << "end\n";
    std::ofstream(dir_ / "other.bas", std::ios::binary) << "end\n";
    std::ofstream(dir_ / "s.txt", std::ios::binary) << "0 1 0\n";
    std::ofstream(dir_ / "out.msa", std::ios::binary) << "old\n";
    fs::create_symlink("p.bas", dir_ / "link.bas");
    fs::create_hard_link(dir_ / "p.bas", dir_ / "hard.bas");
    fs::create_symlink("out.msa", dir_ / "out_link.msa");
    fs::create_symlink("d", dir_ / "d_link");
    fs::create_symlink("missing.bas", dir_ / "dangling.bas");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  /// `name` in the scratch folder; absolute names as they are.
  std::string at(const std::string& name) const { return name[0] == '/' ? name : (dir_ / name).string(); }
  std::vector<NamedFile> files(const std::vector<NamedFile>& named) const {
    std::vector<NamedFile> result;
    for (const NamedFile& file : named) result.push_back({file.role, at(file.path)});
    return result;
  }
  /// "ROLE PATH = ROLE PATH" for a clash, the paths as the case gave them; "" for none.
  std::string shown(const std::optional<FileClash>& clash) const {
    if (!clash) return "";
    const std::string prefix = dir_.string() + "/";
    auto name = [&](const std::string& path) {
      return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
    };
    return clash->output.role + " " + name(clash->output.path) + " = " + clash->other.role + " " +
           name(clash->other.path);
  }

  fs::path dir_;
};

TEST_F(FileIdentityTest, IdentityFollowsLinksAndDiffersBetweenFiles) {
  const std::optional<FileIdentity> source = identity_of(at("p.bas"));
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(identity_of(at("link.bas")), source);
  EXPECT_EQ(identity_of(at("hard.bas")), source);
  EXPECT_EQ(identity_of(at("d/../p.bas")), source);
  EXPECT_NE(identity_of(at("other.bas")), source);
  EXPECT_NE(identity_of(at("s.txt")), source);
  EXPECT_EQ(identity_of(at("d_link")), identity_of(at("d")));
  EXPECT_EQ(identity_of(at("missing.bas")), std::nullopt);
  EXPECT_EQ(identity_of(at("dangling.bas")), std::nullopt);
  EXPECT_EQ(identity_of(at("p.bas/x")), std::nullopt);
  EXPECT_EQ(identity_of(""), std::nullopt);
}

TEST_F(FileIdentityTest, AnOpenStreamHasTheIdentityOfItsFile) {
  std::FILE* stream = std::fopen(at("link.bas").c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(identity_of(stream), identity_of(at("p.bas")));
  EXPECT_NE(identity_of(stream), identity_of(at("other.bas")));
  std::fclose(stream);
  EXPECT_EQ(identity_of(static_cast<std::FILE*>(nullptr)), std::nullopt);
}

TEST_F(FileIdentityTest, DevicesAreTheFilesThatAreNotFiles) {
  const struct {
    const char* path;
    bool device;
  } kCases[] = {
      {"/dev/null", true},    {"/dev/stdout", true},   {"/dev/stderr", true}, {"/dev/fd/2", true},
      {"fifo", true},         {"p.bas", false},        {"link.bas", false},   {"d", false},
      {"missing.bas", false}, {"dangling.bas", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(is_device(at(c.path)), c.device) << c.path;
}

struct Clash {
  const char* what;
  std::vector<NamedFile> inputs;
  std::vector<NamedFile> outputs;
  const char* clash;  ///< "ROLE PATH = ROLE PATH", or "" for none
};

const Clash kClashes[] = {
    {"the listing named as the source",
     {{"sorgente", "p.bas"}},
     {{"listato", "p.bas"}},
     "listato p.bas = sorgente p.bas"},
    {"the listing a symbolic link to the source",
     {{"sorgente", "p.bas"}},
     {{"listato", "link.bas"}},
     "listato link.bas = sorgente p.bas"},
    {"the listing a hard link to the source",
     {{"sorgente", "p.bas"}},
     {{"listato", "hard.bas"}},
     "listato hard.bas = sorgente p.bas"},
    {"the source read through a link",
     {{"sorgente", "link.bas"}},
     {{"listato", "d/../p.bas"}},
     "listato d/../p.bas = sorgente link.bas"},
    {"another file with the same bytes", {{"sorgente", "p.bas"}}, {{"listato", "other.bas"}}, ""},
    {"the SVG over the scenario",
     {{"sorgente", "p.bas"}, {"scenario", "s.txt"}},
     {{"listato", "p.msa"}, {"VCD", "p.vcd"}, {"SVG", "s.txt"}},
     "SVG s.txt = scenario s.txt"},
    {"two outputs not yet written under one name",
     {{"sorgente", "p.bas"}},
     {{"listato", "x.hex"}, {"HEX", "x.hex"}},
     "HEX x.hex = listato x.hex"},
    {"two outputs not yet written, one name spelled two ways",
     {{"sorgente", "p.bas"}},
     {{"listato", "x.hex"}, {"mappa", "./nowhere/../x.hex"}},
     "mappa ./nowhere/../x.hex = listato x.hex"},
    {"two outputs not yet written, one through a linked folder",
     {{"sorgente", "p.bas"}},
     {{"binario", "d/x.bin"}, {"HEX", "d_link/x.bin"}},
     "HEX d_link/x.bin = binario d/x.bin"},
    {"two outputs, one a link to the other",
     {{"sorgente", "p.bas"}},
     {{"listato", "out.msa"}, {"HEX", "out_link.msa"}},
     "HEX out_link.msa = listato out.msa"},
    {"every output a file of its own",
     {{"sorgente", "p.bas"}, {"scenario", "s.txt"}},
     {{"listato", "p.msa"},
      {"HEX", "p.hex"},
      {"binario", "p.bin"},
      {"mappa", "p.map"},
      {"VCD", "out.msa.vcd"}},
     ""},
    {"names that differ in case only", {{"sorgente", "p.bas"}}, {{"listato", "X.hex"}, {"HEX", "x.hex"}}, ""},
    {"the first clash in the order of the outputs",
     {{"sorgente", "p.bas"}},
     {{"listato", "a.msa"}, {"HEX", "hard.bas"}, {"mappa", "a.msa"}},
     "HEX hard.bas = sorgente p.bas"},
    {"the listing and the HEX both to /dev/null",
     {{"sorgente", "p.bas"}},
     {{"listato", "/dev/null"}, {"HEX", "/dev/null"}},
     ""},
    {"the VCD and the SVG both to /dev/stdout",
     {{"sorgente", "p.bas"}},
     {{"listato", "p.msa"}, {"VCD", "/dev/stdout"}, {"SVG", "/dev/stdout"}},
     ""},
    {"a device read and written", {{"scenario", "/dev/stdin"}}, {{"VCD", "/dev/stdin"}}, ""},
    {"a pipe read and written", {{"scenario", "fifo"}}, {{"VCD", "fifo"}}, ""},
    {"no outputs", {{"sorgente", "p.bas"}}, {}, ""},
};

TEST_F(FileIdentityTest, FindsTheFirstOutputThatIsAnotherFileOfTheRun) {
  for (const Clash& c : kClashes)
    EXPECT_EQ(shown(find_clash(files(c.inputs), files(c.outputs))), c.clash) << c.what;
}

TEST_F(FileIdentityTest, StandardOutputLedToTheSourceIsNoClash) {
  // Where standard output leads is the shell's doing (`> p.bas` has emptied the source
  // before the run starts); only files the run names are checked.
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int source = ::open(at("p.bas").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(source, 0);
  ::dup2(source, 1);
  const std::optional<FileIdentity> stdout_identity = identity_of(std::string("/dev/stdout"));
  const std::string clash =
      shown(find_clash(files({{"sorgente", "p.bas"}}), files({{"VCD", "/dev/stdout"}})));
  ::dup2(saved, 1);
  ::close(saved);
  ::close(source);
  EXPECT_EQ(stdout_identity, identity_of(at("p.bas")));
  EXPECT_EQ(clash, "");
}

TEST(ReservedDeviceName, TheNamesWindowsKeepsForDevices) {
  const std::pair<const char*, const char*> rows[] = {
      {"con", "con"},   {"CON.bas", "CON"},  {"Aux.txt", "Aux"},   {"nul", "nul"},  {"com1.msa", "com1"},
      {"LPT9", "LPT9"}, {"prn .bas", "prn"}, {"conin$", "conin$"}, {"console", ""}, {"com0", ""},
      {"com10", ""},    {"cono.bas", ""},    {"perché", ""},       {"", ""},        {"a.con", ""},
  };
  for (const auto& [name, device] : rows) EXPECT_EQ(reserved_device_name(name), device) << name;
}

}  // namespace
}  // namespace basz80
