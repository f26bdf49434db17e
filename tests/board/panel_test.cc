/*
 * Drives a LedPanel by hand into a memory stream and compares the bytes it wrote, cursor movements
 * included.
 */
#include "board/panel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace basz80::board {
namespace {

TEST(LedPanel, RedrawsTheRowsInPlace) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  {
    CheckedStream stream(out);
    // At 1000 Hz a T-state is 1 ms, so 20 ms between drawings are 20 T-states: tick(25) draws, and
    // the changes after it wait for tick(50).
    LedPanel panel(stream, LedStyle::digits, 1000);
    panel.output({1, 2, 1});
    panel.tick(10);  // under 20 ms (20 T-states at 1 kHz): not yet
    panel.tick(25);
    panel.output({26, 1, 255});
    panel.output({27, 2, 1});
    panel.tick(30);  // changed, but drawn 5 T-states ago
    panel.tick(50);
    panel.note("p.bas:3: errore: guasto");  // a message, as the printer diverts it
    panel.tick(90);                         // nothing changed
    // Draws the rows once more, though nothing changed since the message.
    panel.finish();
  }
  // Closing brings `data` and `size` up to date, so it precedes the copy.
  std::fclose(out);
  const std::string text(data, size);
  std::free(data);
  EXPECT_EQ(text,
            "\r\x1b[2Kporta   2  00000001  (1)\n"
            "\x1b[1A"
            "\r\x1b[2Kporta   1  11111111  (255)\n"
            "\r\x1b[2Kporta   2  00000001  (1)\n"
            "\x1b[2A\r\x1b[2Kp.bas:3: errore: guasto\n"
            "\r\x1b[2Kporta   1  11111111  (255)\n"
            "\r\x1b[2Kporta   2  00000001  (1)\n"
            "\x1b[2A"
            "\r\x1b[2Kporta   1  11111111  (255)\n"
            "\r\x1b[2Kporta   2  00000001  (1)\n");
}

}  // namespace
}  // namespace basz80::board
