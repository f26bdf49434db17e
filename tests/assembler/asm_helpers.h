// Shared helpers of the assembler tests: the examples as listings, pasmo run by hand,
// and an independent reader of Intel HEX.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/process.h"

namespace basz80::testing {

namespace fs = std::filesystem;

inline constexpr const char* kExamples[] = {"asm", "blink", "buttons", "contatore", "semaforo"};

inline std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Settings that find pasmo on the test's PATH.
inline AssemblerSettings pasmo_settings() {
  AssemblerSettings settings;
  settings.path_variable = fs::path(BASZ80_TEST_PASMO).parent_path().string();
  if (settings.path_variable.empty()) settings.path_variable = std::getenv("PATH");
  return settings;
}

/// `text` as a listing whose line N came from BASIC line N (line 1, the ORG, from none).
inline Listing numbered_listing(const std::string& text) {
  Listing listing{text, {}};
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  for (std::size_t i = 1; i <= lines; ++i) listing.origins.push_back({i == 1 ? 0 : std::int64_t(i), ""});
  return listing;
}

/// examples/NAME.pasmo.msa with `ORG org` before it.
inline std::string example_text(const std::string& name, const std::string& org) {
  return "              ORG " + org + "\r\n" +
         read_bytes(fs::path(BASZ80_EXAMPLES_DIR) / (name + ".pasmo.msa"));
}

/// What pasmo writes for `text` when run by hand with `option` (--bin or --hex).
inline std::string pasmo_by_hand(const std::string& text, const std::string& option) {
  TempDir dir;
  std::ofstream(dir.path() / "p.asm", std::ios::binary) << text;
  const std::string command = std::string(BASZ80_TEST_PASMO) + " " + option + " " +
                              (dir.path() / "p.asm").string() + " " + (dir.path() / "p.out").string() +
                              " >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return read_bytes(dir.path() / "p.out");
}

/// The bytes an Intel HEX text puts at each address; a malformed record fails the test.
inline std::map<unsigned, unsigned char> parse_hex(const std::string& hex) {
  std::map<unsigned, unsigned char> memory;
  bool ended = false;
  std::size_t pos = 0;
  while (pos < hex.size()) {
    const std::size_t end = hex.find("\r\n", pos);
    EXPECT_NE(end, std::string::npos) << "a record without CR LF";
    if (end == std::string::npos) break;
    const std::string record = hex.substr(pos, end - pos);
    pos = end + 2;
    EXPECT_FALSE(ended) << "a record after the end record";
    EXPECT_EQ(record[0], ':');
    std::vector<unsigned> bytes;
    for (std::size_t i = 1; i + 1 < record.size(); i += 2)
      bytes.push_back(std::stoul(record.substr(i, 2), nullptr, 16));
    EXPECT_EQ(record.size(), 1 + 2 * bytes.size());
    EXPECT_EQ(bytes.size(), bytes[0] + 5u) << record;
    unsigned sum = 0;
    for (unsigned b : bytes) sum += b;
    EXPECT_EQ(sum % 256, 0u) << "checksum of " << record;
    const unsigned address = bytes[1] * 256 + bytes[2];
    if (bytes[3] == 1) {
      ended = true;
      continue;
    }
    EXPECT_EQ(bytes[3], 0u) << "only data records: " << record;
    for (unsigned i = 0; i < bytes[0]; ++i) memory[address + i] = static_cast<unsigned char>(bytes[4 + i]);
  }
  EXPECT_TRUE(ended) << "no end record";
  return memory;
}

}  // namespace basz80::testing
