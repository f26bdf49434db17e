// The programs in examples/ on the emulated board: each checked-in pasmo listing
// (examples/NAME.pasmo.msa, which examples_test keeps equal to the compiler's output)
// is assembled with pasmo, loaded at address 0 and run with the bytes its input ports
// give; the bytes written to the ports, in order and with their port, are what the
// example's comments promise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace basz80::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kExamplesDir = BASZ80_EXAMPLES_DIR;

struct ExampleRun {
  const char* name;
  /// Bytes each input port gives, first byte first.
  std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> inputs;
  /// Every port write of the run, in order. For an endless program: the first ones.
  std::vector<PortAccess> outputs;
  /// The program never halts: it runs for max_tstates and its outputs start with `outputs`.
  bool endless = false;
  std::uint64_t max_tstates = 40'000'000;
};

void PrintTo(const ExampleRun& run, std::ostream* out) { *out << run.name; }

std::vector<PortAccess> on_port(std::uint8_t port, const std::vector<std::uint8_t>& values) {
  std::vector<PortAccess> out;
  for (const std::uint8_t value : values) out.push_back({port, value});
  return out;
}

std::vector<PortAccess> joined(std::vector<std::vector<PortAccess>> parts) {
  std::vector<PortAccess> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// buttons: port 0 bit 0 MARCIA, bit 1 ARRESTO, pressed = 0. Per reading the motor state
// (port 1) and the lamps of the pressed buttons (port 2); ARRESTO wins over MARCIA.
std::vector<PortAccess> buttons_outputs() {
  const std::vector<std::uint8_t> motor = {0, 1, 1, 1, 0, 0, 0, 1};
  const std::vector<std::uint8_t> lamps = {0, 1, 0, 0, 2, 0, 3, 1};
  std::vector<PortAccess> out = {{1, 0}};
  for (std::size_t i = 0; i < motor.size(); ++i) {
    out.push_back({1, motor[i]});
    out.push_back({2, lamps[i]});
  }
  out.push_back({1, 0});
  out.push_back({2, 0});
  return out;
}

const std::vector<ExampleRun> kRuns = {
    // wait 250 (about 4.2 million T-states) between two writes: 1, 0, 1, 0, 1 in 20 million.
    {"blink", {}, on_port(1, {1, 0, 1, 0, 1}), true, 20'000'000},
    {"buttons", {{0, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF, 0xFC, 0xFE}}}, buttons_outputs()},
    // Two cycles green (4), yellow (2), red (1); then the yellow blinks three times.
    {"semaforo", {}, on_port(1, {4, 2, 1, 4, 2, 1, 2, 0, 2, 0, 2, 0})},
    // The display cleared, then 12, 24, ... 96 pieces in BCD.
    {"contatore", {}, on_port(2, {0x00, 0x12, 0x24, 0x36, 0x48, 0x60, 0x72, 0x84, 0x96})},
    // Ports 16 to 19 read through `in a,(c)`: the walking lamp on port 1, the xor of the
    // four readings on port 2 (5A ^ 0F ^ FF ^ 00 = AA), the count of zero readings on port 3.
    {"asm",
     {{16, {0x5A}}, {17, {0x0F}}, {18, {0xFF}}, {19, {0x00}}},
     joined({on_port(1, {1, 2, 4, 8}), {{2, 0xAA}, {3, 1}}})},
};

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::pair<int, int>> shown(const std::vector<PortAccess>& accesses) {
  std::vector<std::pair<int, int>> out;
  for (const PortAccess& a : accesses) out.emplace_back(a.port, a.value);
  return out;
}

class ExampleOnBoard : public ::testing::TestWithParam<ExampleRun> {};

void expect_outputs(const ExampleRun& example, const Outcome& run) {
  ASSERT_EQ(run.failure, "");

  if (example.endless) {
    EXPECT_EQ(run.stop, StopReason::tstate_limit) << run.describe();
    ASSERT_GE(run.outputs.size(), example.outputs.size()) << run.describe();
    const std::vector<PortAccess> prefix(
        run.outputs.begin(), run.outputs.begin() + static_cast<std::ptrdiff_t>(example.outputs.size()));
    EXPECT_EQ(shown(prefix), shown(example.outputs));
  } else {
    ASSERT_TRUE(ran_to_halt(run));
    EXPECT_EQ(shown(run.outputs), shown(example.outputs));
  }
}

RunSetup setup_for(const ExampleRun& example) {
  RunSetup setup;
  setup.inputs = example.inputs;
  setup.max_tstates = example.max_tstates;
  return setup;
}

TEST_P(ExampleOnBoard, WritesItsPortOutputs) {
  const ExampleRun& example = GetParam();
  const std::string listing = read_bytes(kExamplesDir / (std::string(example.name) + ".pasmo.msa"));
  ASSERT_FALSE(listing.empty()) << "missing examples/" << example.name << ".pasmo.msa";
  expect_outputs(example, run_assembly(listing, setup_for(example)));
}

// The source as a Linux editor saves it: line feeds alone, every line indented by a
// tab, and a blank or a tab after some lines.
std::string as_edited_today(const std::string& source) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t n = 0; start < source.size(); ++n) {
    std::size_t end = source.find('\n', start);
    if (end == std::string::npos) end = source.size();
    std::string line = source.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.erase(0, line.find_first_not_of(' '));
    out += '\t' + line + (n % 3 == 0 ? "\t" : n % 3 == 1 ? " " : "") + '\n';
    start = end + 1;
  }
  return out;
}

TEST_P(ExampleOnBoard, AnLfOnlyTabIndentedCopyWritesTheSame) {
  const ExampleRun& example = GetParam();
  const std::string source = read_bytes(kExamplesDir / (std::string(example.name) + ".bas"));
  ASSERT_FALSE(source.empty()) << "missing examples/" << example.name << ".bas";
  const std::string edited = as_edited_today(source);
  ASSERT_EQ(edited.find('\r'), std::string::npos);
  ASSERT_NE(edited.find("\n\t"), std::string::npos) << "the copy should hold tab-indented lines";
  expect_outputs(example, run_basic(edited, setup_for(example)));
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleOnBoard, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<ExampleRun>& info) {
                           return std::string(info.param.name);
                         });

TEST(ExamplesOnBoard, CoverEveryExample) {
  std::vector<std::string> in_folder;
  for (const fs::directory_entry& entry : fs::directory_iterator(kExamplesDir))
    if (entry.path().extension() == ".bas") in_folder.push_back(entry.path().stem().string());
  std::vector<std::string> run;
  for (const ExampleRun& example : kRuns) run.emplace_back(example.name);
  std::sort(in_folder.begin(), in_folder.end());
  std::sort(run.begin(), run.end());
  EXPECT_EQ(run, in_folder);
}

}  // namespace
}  // namespace basz80::e2e
