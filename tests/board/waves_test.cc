#include "board/waves.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "test_board.h"
#include "text/output_file.h"

namespace basz80::board {
namespace {

// LD A,7; OUT (3),A; then loop: IN A,(2); OUT (1),A; JR loop.
// The OUT to port 3 lands on T-state 15; the turns read at 26 + 34k and write at 37 + 34k.
const testing::Program kEchoWithLamp({{0x3E, 0x07}, {0xD3, 0x03}, {0xDB, 0x02}, {0xD3, 0x01}, {0x18, 0xFA}});

struct EchoRun {
  WaveRecorder recorder;
  InputPorts inputs;
  std::uint64_t end = 0;
  std::uint64_t clock_hz = 0;
  WaveSource source() const { return {recorder, inputs, clock_hz, end}; }
};

// Port 2 reads 0, then 5 from 10 us (T-state 40), then 1 from 20 us (T-state 80); the run
// stops after 30 us.
void run_echo(EchoRun& run) {
  BoardConfig config;
  config.time_limit_seconds = 0.00003;
  Board board(kEchoWithLamp.map, kEchoWithLamp.image, config);
  board.inputs().add({{10'000, 2, 5}, {20'000, 2, 1}});
  board.add_listener(run.recorder);
  const RunResult result = board.run();
  run.end = result.tstates;
  run.clock_hz = result.clock_hz;
  run.inputs = board.inputs();
}

// signal name -> its changes as "time:value", values as written (vectors without the b).
using Changes = std::map<std::string, std::vector<std::string>>;

Changes read_vcd(const std::string& text) {
  std::istringstream in(text);
  std::map<std::string, std::string> names;
  Changes changes;
  std::string word;
  std::string time = "0";
  bool definitions = true;
  while (in >> word) {
    if (definitions) {
      if (word == "$var") {
        std::string type, width, id, name;
        in >> type >> width >> id >> name;
        names[id] = name;
      } else if (word == "$enddefinitions") {
        definitions = false;
      }
      continue;
    }
    if (word[0] == '$') continue;
    if (word[0] == '#') {
      time = word.substr(1);
    } else if (word[0] == 'b' || word[0] == 'B') {
      std::string id;
      in >> id;
      std::string value = word.substr(1);
      // Some writers drop leading zeros: compare as eight bits.
      if (value.find_first_not_of("01") == std::string::npos && value.size() < 8)
        value.insert(0, 8 - value.size(), '0');
      changes[names.at(id)].push_back(time + ":" + value);
    } else {
      changes[names.at(word.substr(1))].push_back(time + ":" + word.substr(0, 1));
    }
  }
  return changes;
}

TEST(Vcd, OneByteSignalPerPortAndOneBitSignalPerOutputBit) {
  EchoRun run;
  run_echo(run);
  ASSERT_EQ(run.end, 120U);
  const Changes changes = read_vcd(vcd_text(run.source()));
  EXPECT_EQ(changes.size(), 2U * 9U + 1U);
  // Writes at T-states 15 (port 3), 37, 71, 105 (port 1): 3.75 us, 9.25, 17.75, 26.25.
  EXPECT_EQ(changes.at("uscita_3"), (std::vector<std::string>{"0:xxxxxxxx", "3750:00000111"}));
  EXPECT_EQ(changes.at("uscita_1"),
            (std::vector<std::string>{"0:xxxxxxxx", "9250:00000000", "17750:00000101", "26250:00000001"}));
  EXPECT_EQ(changes.at("uscita_1_bit0"), (std::vector<std::string>{"0:x", "9250:0", "17750:1"}));
  EXPECT_EQ(changes.at("uscita_1_bit2"), (std::vector<std::string>{"0:x", "9250:0", "17750:1", "26250:0"}));
  EXPECT_EQ(changes.at("uscita_1_bit7"), (std::vector<std::string>{"0:x", "9250:0"}));
  EXPECT_EQ(changes.at("ingresso_2"),
            (std::vector<std::string>{"0:00000000", "10000:00000101", "20000:00000001"}));
}

std::string shell_output(const std::string& command) {
  std::string out;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

std::filesystem::path scratch_folder() {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("basz80_board_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                       "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(Vcd, GtkwaveRoundTripKeepsTheChanges) {
  EchoRun run;
  run_echo(run);
  const std::filesystem::path folder = scratch_folder();
  const std::string vcd = (folder / "run.vcd").string();
  const std::string fst = (folder / "run.fst").string();
  const std::string text = vcd_text(run.source());
  write_whole_file(vcd, text);
  ASSERT_EQ(std::system(("vcd2fst -v '" + vcd + "' -f '" + fst + "' >/dev/null 2>&1").c_str()), 0)
      << "vcd2fst (Debian gtkwave) missing or failing";
  const std::string back = shell_output("fst2vcd -f '" + fst + "' 2>/dev/null");
  std::filesystem::remove_all(folder);
  ASSERT_FALSE(back.empty()) << "fst2vcd (Debian gtkwave) missing or failing";
  EXPECT_EQ(read_vcd(back), read_vcd(text));
}

TEST(Svg, WellFormedWithOneRowPerChangingBit) {
  EchoRun run;
  run_echo(run);
  const std::string svg = svg_text(run.source());
  // Port 1 changes bits 0 and 2; port 3 never changes; port 2 is an input.
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<g class=\"bit\">"), 2U);
  EXPECT_EQ(count("<g class=\"ingresso\">"), 1U);
  EXPECT_NE(svg.find(">porta 1 bit 0<"), std::string::npos);
  EXPECT_NE(svg.find(">porta 1 bit 2<"), std::string::npos);
  EXPECT_NE(svg.find(">ingresso 2<"), std::string::npos);
  EXPECT_NE(svg.find(">tempo (ms)<"), std::string::npos);
  EXPECT_NE(svg.find(">0.030<"), std::string::npos);  // the last tick: 30 us
  const std::filesystem::path folder = scratch_folder();
  const std::string path = (folder / "run.svg").string();
  write_whole_file(path, svg);
  EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0) << "xmllint (libxml2-utils)";
  std::filesystem::remove_all(folder);
}

TEST(WriteWhole, ReplacesTheTargetAndLeavesNothingElse) {
  const std::filesystem::path folder = scratch_folder();
  const std::string path = (folder / "out.vcd").string();
  write_whole_file(path, "old");
  write_whole_file(path, "new text");
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "new text");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()),
            1);
  std::filesystem::remove_all(folder);
}

TEST(WriteWhole, MissingFolderIsAnError) {
  try {
    write_whole_file("/nonexistent/out.svg", "x");
    ADD_FAILURE();
  } catch (const CompileError& error) {
    EXPECT_EQ(error_message(error, "p.bas"),
              "basz80: errore: impossibile creare \"/nonexistent/out.svg\": cartella inesistente");
  }
}

}  // namespace
}  // namespace basz80::board
