// Simulated T-states per second of the board on a few loops, each run for a simulated
// minute. Prints one line per loop; the figure to compare is the ratio to a real 4 MHz Z80.
//
//   bench_board [FILE.bin ...]   also runs each binary image, loaded at 0
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/waves.h"

namespace {

using basz80::AddressMap;
using namespace basz80::board;

struct Loop {
  const char* name;
  std::vector<std::uint8_t> image;
};

// Counts what the waveforms would keep, as a --run with --vcd does.
struct Count : BoardListener {
  std::uint64_t outputs = 0;
  void output(const PortEvent&) override { ++outputs; }
};

void measure(const char* name, const std::vector<std::uint8_t>& image) {
  AddressMap map;
  map.code_end = static_cast<std::uint32_t>(image.size());
  map.code.push_back({0, map.code_end, 1, ""});
  map.variables.push_back({"x", 0x8000, 1});
  map.stack_top = 0xFFFF;
  BoardConfig config;
  config.time_limit_seconds = 60;
  Board board(map, image, config);
  Count count;
  WaveRecorder recorder;
  board.add_listener(count);
  board.add_listener(recorder);
  const auto start = std::chrono::steady_clock::now();
  const RunResult result = board.run();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double rate = static_cast<double>(result.tstates) / seconds;
  std::printf("%-28s %12llu T-states in %6.3f s: %6.1f M T-states/s, %5.1fx a 4 MHz Z80, %llu OUTs\n", name,
              static_cast<unsigned long long>(result.tstates), seconds, rate / 1e6, rate / 4e6,
              static_cast<unsigned long long>(count.outputs));
}

}  // namespace

int main(int argc, char** argv) {
  const Loop loops[] = {
      // loop: DEC A; JP NZ,loop; JP loop
      {"dec/jp tight loop", {0x3D, 0xC2, 0x00, 0x00, 0xC3, 0x00, 0x00}},
      // LD SP,0FFFFh; loop: LD A,(8000h); INC A; LD (8000h),A; PUSH AF; POP AF; OUT (1),A; JR loop
      {"memory, stack and OUT",
       {0x31, 0xFF, 0xFF, 0x3A, 0x00, 0x80, 0x3C, 0x32, 0x00, 0x80, 0xF5, 0xF1, 0xD3, 0x01, 0x18, 0xF3}},
      // loop: IN A,(2); OUT (1),A; JR loop
      {"IN/OUT echo", {0xDB, 0x02, 0xD3, 0x01, 0x18, 0xFA}},
  };
  for (const Loop& loop : loops) measure(loop.name, loop.image);
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    if (!in.eof() && !in) {
      std::fprintf(stderr, "bench_board: cannot read %s\n", argv[i]);
      return 1;
    }
    measure(argv[i], image);
  }
}
