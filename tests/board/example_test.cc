// The buttons example, assembled by pasmo from its checked-in listing, on the board with a
// scenario of presses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "board/board.h"
#include "board/report.h"
#include "test_board.h"

namespace basz80::board {
namespace {

std::vector<std::uint8_t> assemble(const std::filesystem::path& listing) {
  const auto folder =
      std::filesystem::temp_directory_path() /
      ("basz80_board_example_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(folder);
  const auto binary = folder / "prog.bin";
  const std::string command = std::string(BASZ80_BOARD_PASMO) + " --bin '" + listing.string() + "' '" +
                              binary.string() + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(binary, std::ios::binary);
  std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(folder);
  EXPECT_EQ(status, 0) << "pasmo (Debian pasmo) missing or failing: " << command;
  return image;
}

TEST(Example, ButtonsReactToAScenario) {
  const std::vector<std::uint8_t> image =
      assemble(std::filesystem::path(BASZ80_EXAMPLES_DIR) / "buttons.pasmo.msa");
  ASSERT_FALSE(image.empty());
  AddressMap map;
  map.code_end = static_cast<std::uint32_t>(image.size());
  // Released buttons read 1; MARCIA (bit 0) pressed from 50 ms to 100 ms, ARRESTO (bit 1) from 200 ms.
  const std::vector<InputChange> scenario = parse_scenario(
      "# pulsanti a riposo\n0 0 0b11\n50ms 0 0b10\n100ms 0 0b11\n200ms 0 0b01\n", "pulsanti.txt");
  Board board(map, image, {});
  board.inputs().add(scenario);
  testing::Recorder motor;
  ChangesOnly changes(motor);
  board.add_listener(changes);
  const RunResult result = board.run();
  EXPECT_EQ(result.reason, StopReason::halted);
  std::vector<std::string> lines;
  for (const PortEvent& e : motor.outputs)
    if (e.port == 1) lines.push_back(format_csv_line(e, result.clock_hz));
  // A turn lasts about 38 ms: the reads near 76 ms and 227 ms see the presses.
  EXPECT_EQ(lines, (std::vector<std::string>{"51,0.000012750,1,0", "304178,0.076044500,1,1",
                                             "911918,0.227979500,1,0"}));
}

}  // namespace
}  // namespace basz80::board
