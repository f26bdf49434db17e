/*
 * Records port writes and input changes, then checks the two drawings made of them: a VCD text for
 * wave viewers and an SVG chart. Runs come from a real board (run_echo) or from events fed
 * straight to the recorder (run_counter), and RecordedRun::source hands them to the writers with
 * the clock and the end. Short runs are compared with exact text worked out by hand; long ones
 * check order, limits and the temporary file. vcd2fst, fst2vcd and xmllint must be installed, as
 * they read the results back.
 */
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

using testing::error_message;

// LD A,7; OUT (3),A; then loop: IN A,(2); OUT (1),A; JR loop.
// The OUT to port 3 lands on T-state 15; the turns read at 26 + 34k and write at 37 + 34k.
const testing::Program kEchoWithLamp({{0x3E, 0x07}, {0xD3, 0x03}, {0xDB, 0x02}, {0xD3, 0x01}, {0x18, 0xFA}});

// The clock and the end start at 0, so source() is of use once run_echo, run_counter or the test
// has set them.
struct RecordedRun {
  WaveRecorder recorder;
  InputPorts inputs;
  std::uint64_t end = 0;
  std::uint64_t clock_hz = 0;
  WaveSource source() const { return {recorder, inputs, clock_hz, end}; }
};

// Port 2 reads 0, then 5 from 10 us (T-state 40), then 1 from 20 us (T-state 80); the run
// stops after 30 us.
void run_echo(RecordedRun& run) {
  BoardConfig config;
  // 30 us at 4 MHz are 120 T-states: 18 for the two instructions before the loop and three turns
  // of 34.
  config.time_limit_seconds = 0.00003;
  Board board(kEchoWithLamp.map, kEchoWithLamp.image, config);
  board.inputs().add({{10'000, 2, 5}, {20'000, 2, 1}});
  board.add_listener(run.recorder);
  const RunResult result = board.run();
  run.end = result.tstates;
  run.clock_hz = result.clock_hz;
  // The board ends with this function, so its inputs are copied out; the recorder was filled
  // directly, as a listener.
  run.inputs = board.inputs();
}

// Port 1 counts up every 27 T-states, `count` times, as a loop of INC A and OUT would at
// 4 MHz; port 2 reads 5 from 25 us (T-state 100) and 9 from T-state 4'050'000, the time of
// change 150000. The run ends at the T-state of the change after the last.
void run_counter(RecordedRun& run, std::uint64_t count) {
  // The cast keeps the low eight bits: change 256 writes 0 again.
  for (std::uint64_t k = 0; k < count; ++k) run.recorder.output({27 * k, 1, static_cast<std::uint8_t>(k)});
  run.inputs.add({{25'000, 2, 5}, {1'012'500'000, 2, 9}});
  // No board runs here, so the times are turned into T-states by hand, after the changes are
  // added.
  run.inputs.prepare(4'000'000);
  run.clock_hz = 4'000'000;
  run.end = 27 * count;
}

// signal name -> its changes as "time:value", values as written (vectors without the b).
using Changes = std::map<std::string, std::vector<std::string>>;

// Reads the text word by word, not line by line, so that files laid out by other programs compare
// equal. An identifier that was never declared makes names.at throw, which fails the test.
Changes read_vcd(const std::string& text) {
  std::istringstream in(text);
  std::map<std::string, std::string> names;
  Changes changes;
  std::string word;
  std::string time = "0";
  bool definitions = true;
  while (in >> word) {
    // Up to $enddefinitions just the $var entries matter; what follows a name, such as [7:0], is
    // passed over.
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
    // Skips $dumpvars and $end. A signal whose identifier is itself "$" is not lost: a bit is
    // written with its value first, as in "0$", and the identifier of a vector is read together
    // with its value.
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

// Two written ports give a byte and eight bits each, and the input gives one byte: 19 signals.
// Outputs are x until first written, while the input is known from 0. The reads at T-states 26, 60
// and 94 see 0, 5 and 1; bit 0 is 1 in both 5 and 1, so it has no change at 26250.
TEST(Vcd, OneByteSignalPerPortAndOneBitSignalPerOutputBit) {
  RecordedRun run;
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

// Identifiers are consecutive characters from '!'. After a byte come the bits that differ from
// before: 0 to 5 at 17750 lists bits 0 and 2. The last time, 30000 ns, has no changes and marks
// the end of the run.
TEST(Vcd, TextOfAShortRun) {
  RecordedRun run;
  run_echo(run);
  EXPECT_EQ(vcd_text(run.source()),
            "$version basz80 $end\n$timescale 1 ns $end\n$scope module scheda $end\n"
            "$var wire 8 ! uscita_1 [7:0] $end\n"
            "$var wire 1 \" uscita_1_bit0 $end\n$var wire 1 # uscita_1_bit1 $end\n"
            "$var wire 1 $ uscita_1_bit2 $end\n$var wire 1 % uscita_1_bit3 $end\n"
            "$var wire 1 & uscita_1_bit4 $end\n$var wire 1 ' uscita_1_bit5 $end\n"
            "$var wire 1 ( uscita_1_bit6 $end\n$var wire 1 ) uscita_1_bit7 $end\n"
            "$var wire 8 * uscita_3 [7:0] $end\n"
            "$var wire 1 + uscita_3_bit0 $end\n$var wire 1 , uscita_3_bit1 $end\n"
            "$var wire 1 - uscita_3_bit2 $end\n$var wire 1 . uscita_3_bit3 $end\n"
            "$var wire 1 / uscita_3_bit4 $end\n$var wire 1 0 uscita_3_bit5 $end\n"
            "$var wire 1 1 uscita_3_bit6 $end\n$var wire 1 2 uscita_3_bit7 $end\n"
            "$var wire 8 3 ingresso_2 [7:0] $end\n"
            "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n"
            "bxxxxxxxx !\nx\"\nx#\nx$\nx%\nx&\nx'\nx(\nx)\n"
            "bxxxxxxxx *\nx+\nx,\nx-\nx.\nx/\nx0\nx1\nx2\n"
            "b00000000 3\n$end\n"
            "#3750\nb00000111 *\n1+\n1,\n1-\n0.\n0/\n00\n01\n02\n"
            "#9250\nb00000000 !\n0\"\n0#\n0$\n0%\n0&\n0'\n0(\n0)\n"
            "#10000\nb00000101 3\n"
            "#17750\nb00000101 !\n1\"\n1$\n"
            "#20000\nb00000001 3\n"
            "#26250\nb00000001 !\n0$\n"
            "#30000\n");
}

TEST(Vcd, ALongRunComesBackFromTheTemporaryFileInTimeOrder) {
  RecordedRun run;
  run_counter(run, 200'000);
  const std::string text = vcd_text(run.source());
  const Changes changes = read_vcd(text);
  const std::vector<std::string>& counter = changes.at("uscita_1");
  // One more than the writes: entry 0 is the x before them, so write k is entry k + 1. Entry 4096
  // is write 4095, at 27 * 4095 * 250 = 27641250 ns, with value 255.
  ASSERT_EQ(counter.size(), 200'001U);
  EXPECT_EQ(counter[1], "0:00000000");
  EXPECT_EQ(counter[4096], "27641250:11111111");  // the last change of the first piece in the file
  EXPECT_EQ(counter[4097], "27648000:00000000");
  EXPECT_EQ(counter[200'000], "1349993250:00111111");  // still in memory at the end
  EXPECT_EQ(changes.at("ingresso_2"),
            (std::vector<std::string>{"0:00000000", "25000:00000101", "1012500000:00001001"}));
  // At one T-state the output comes before the input.
  EXPECT_NE(text.find("#1012500000\nb11110000 !\n0\"\n0#\n0$\n0%\n1&\nb00001001 *\n#1012506750\n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("\n#1349993250\nb00111111 !\n1\"\n#1350000000\n"));
}

// Gives back all that the command prints. The exit status is dropped, and a command that cannot
// start gives an empty text, so the caller has to test for that.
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

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Within one test the path is the same at each call, so a loop must remove the folder before
// asking for it again. Removal is left to the caller.
std::filesystem::path scratch_folder() {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("basz80_board_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                       "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(Vcd, GtkwaveRoundTripKeepsTheChanges) {
  RecordedRun echo;
  run_echo(echo);
  RecordedRun counter;
  run_counter(counter, 200'000);
  for (const RecordedRun* run : {&echo, &counter}) {
    const std::filesystem::path folder = scratch_folder();
    const std::string vcd = (folder / "run.vcd").string();
    const std::string fst = (folder / "run.fst").string();
    write_vcd(vcd, run->source());
    const std::string text = read_text(vcd);
    EXPECT_EQ(text, vcd_text(run->source()));
    ASSERT_EQ(std::system(("vcd2fst -v '" + vcd + "' -f '" + fst + "' >/dev/null 2>&1").c_str()), 0)
        << "vcd2fst (Debian gtkwave) missing or failing";
    const std::string back = shell_output("fst2vcd -f '" + fst + "' 2>/dev/null");
    // Comes before the next ASSERT, which would leave the function and the folder behind.
    std::filesystem::remove_all(folder);
    ASSERT_FALSE(back.empty()) << "fst2vcd (Debian gtkwave) missing or failing";
    // Compares the changes and not the text, since the tools may choose other identifiers and
    // spacing.
    EXPECT_EQ(read_vcd(back), read_vcd(text));
  }
}

// A row for a bit needs a change after the first write: port 3 is written once, so it has none,
// and bits of port 1 that stay 0 are left out.
TEST(Svg, WellFormedWithOneRowPerChangingBit) {
  RecordedRun run;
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

// The points of each polyline in `svg`, in order.
std::vector<std::string> polylines(const std::string& svg) {
  std::vector<std::string> points;
  const std::string start = "points=\"";
  for (std::size_t at = svg.find(start); at != std::string::npos; at = svg.find(start, at + 1)) {
    const std::size_t from = at + start.size();
    points.push_back(svg.substr(from, svg.find('"', from) - from));
  }
  return points;
}

// The chart is 920 pixels wide from x = 150, so T-state 37 of 120 is at 150 + 37 * 920 / 120 =
// 433.7. A bit is drawn at 52 for 0 and 28 for 1, and the next row is 40 lower. The input is
// scaled to its largest value: 5 is 24 high, so 1 is 24 / 5 = 4.8 high, at 132 - 4.8 = 127.2.
TEST(Svg, PolylinesOfAShortRun) {
  RecordedRun run;
  run_echo(run);
  EXPECT_EQ(polylines(svg_text(run.source())),
            (std::vector<std::string>{
                "433.7,52.0 694.3,52.0 694.3,28.0 1070.0,28.0",
                "433.7,92.0 694.3,92.0 694.3,68.0 955.0,68.0 955.0,92.0 1070.0,92.0",
                "150.0,132.0 456.7,132.0 456.7,108.0 763.3,108.0 763.3,127.2 1070.0,127.2",
            }));
}

TEST(Svg, ChangesWithinOnePixelDrawAsOne) {
  // A chart of 92000 T-states: a pixel is 100 T-states.
  RecordedRun run;
  run.clock_hz = 4'000'000;
  run.end = 92'000;
  // Changes in the same pixel leave two points at its x if the level ends up different, three if
  // it returns. T-states 5000 to 5030 all fall at 150 + 50 = 200.0, and the four changes there
  // become one bar.
  const std::vector<PortEvent> events = {
      {1000, 1, 0},                                            // the row begins at 160.0
      {5000, 1, 1}, {5010, 1, 0}, {5020, 1, 1}, {5030, 1, 0},  // up and down in a pixel: a bar
      {7000, 1, 1}, {7050, 1, 0},                              // up and back: a bar too
      {9000, 1, 1},                                            // alone in its pixel: a step
      {9100, 1, 0}, {9199, 1, 1},                              // one pixel on, then a step
  };
  for (const PortEvent& e : events) run.recorder.output(e);
  EXPECT_EQ(polylines(svg_text(run.source())),
            (std::vector<std::string>{"160.0,52.0 200.0,52.0 200.0,28.0 200.0,52.0 220.0,52.0 220.0,28.0 "
                                      "220.0,52.0 240.0,52.0 240.0,28.0 241.0,28.0 241.0,52.0 241.0,28.0 "
                                      "1070.0,28.0"}));
}

TEST(Svg, AFloodKeepsTheMarksBoundedAndDrawsEachPixelOnce) {
  RecordedRun run;
  std::size_t most = 0;
  const std::uint64_t count = 2'000'000;
  for (std::uint64_t k = 0; k < count; ++k) {
    run.recorder.output({27 * k, 1, static_cast<std::uint8_t>(k)});
    // Looked at after each write, because a final count could hide a moment when the marks went
    // over the limit.
    most = std::max(most, run.recorder.marks(1).size());
  }
  EXPECT_LE(most, WaveRecorder::kMaxMarks);
  // Under half a pixel of a chart that ends at the last change.
  EXPECT_LE(run.recorder.mark_width(1) * 2 * 920, 27 * (count - 1));
  run.clock_hz = 4'000'000;
  run.end = 27 * count;
  const std::string svg = svg_text(run.source());
  const std::vector<std::string> rows = polylines(svg);
  ASSERT_EQ(rows.size(), 8U);
  for (const std::string& row : rows) {
    // Each pixel holds one mark, drawn as a step or a bar: two or three points at one x.
    std::map<std::string, int> at_x;
    std::istringstream points(row);
    for (std::string point; points >> point;) ++at_x[point.substr(0, point.find(','))];
    // Even bit 7 changes every 128 * 27 = 3456 T-states, and a pixel is about 58'700, so nearly
    // each pixel has a mark. Whole pixels from 150 to 1070 make 921 positions at most.
    EXPECT_GE(at_x.size(), 900U);
    EXPECT_LE(at_x.size(), 921U);
    for (const auto& [x, n] : at_x) {
      if (x == "1070.0") continue;  // the end
      EXPECT_GE(n, 2) << x;
    }
  }
  const std::filesystem::path folder = scratch_folder();
  const std::string path = (folder / "flood.svg").string();
  write_svg(path, run.source());
  EXPECT_EQ(read_text(path), svg);
  EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0) << "xmllint (libxml2-utils)";
  std::filesystem::remove_all(folder);
}

// The first flag keeps the list of changes for the VCD, the second the marks for the SVG. Which
// ports were written and which bits changed is known either way. From 1 to 3 just bit 1 changes,
// hence 2: the first write does not count as a change.
TEST(WaveKinds, OnlyWhatIsAskedIsKept) {
  WaveRecorder vcd_only({true, false});
  WaveRecorder svg_only({false, true});
  for (WaveRecorder* recorder : {&vcd_only, &svg_only}) {
    recorder->output({10, 4, 1});
    recorder->output({20, 4, 3});
  }
  auto count = [](const WaveRecorder& recorder) {
    int n = 0;
    // The comma counts the event and then returns true for each one, so both are visited.
    recorder.each_change([&](const PortEvent&) { return ++n, true; });
    return n;
  };
  EXPECT_EQ(count(vcd_only), 2);
  EXPECT_TRUE(vcd_only.marks(4).empty());
  EXPECT_EQ(count(svg_only), 0);
  EXPECT_EQ(svg_only.marks(4).size(), 2U);
  for (const WaveRecorder* recorder : {&vcd_only, &svg_only}) {
    EXPECT_TRUE(recorder->was_written(4));
    EXPECT_EQ(recorder->changing_bits(4), 2);
    EXPECT_FALSE(recorder->write_failed());
    EXPECT_EQ(recorder->failure(), "");
  }
}

TEST(WriteWaves, AFullDiskIsNamed) {
  RecordedRun echo;
  run_echo(echo);
  RecordedRun counter;
  run_counter(counter, 200'000);
  // The short texts fail when the file is closed, the long ones while they are written.
  for (const RecordedRun* run : {&echo, &counter}) {
    // Both writers have the same signature and must give the same message.
    for (auto write : {write_vcd, write_svg}) {
      try {
        write("/dev/full", run->source());
        ADD_FAILURE() << "no error";
      } catch (const CompileError& error) {
        EXPECT_EQ(error_message(error, "p.bas"),
                  "basz80: errore: errore di scrittura su \"/dev/full\": disco pieno");
      }
    }
  }
}

// The second write replaces the longer history of the path, not adds to it, and the count of one
// entry shows that no temporary file stays beside the target.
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
