// Correct programs, as people write them, stay silent: no warning from the compiler and
// no alarm from the simulated board.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "executable_run.h"

namespace basz80::test {
namespace {

struct Program {
  const char* what;
  const char* source;
};

const Program kPrograms[] = {
    {"many variables and every operator",
     "rambottom 32768\r\nramtop 65000\r\nstart\r\ndeclare a\r\ndeclare b\r\ndeclare c\r\ndeclare d\r\n"
     "declare e\r\ndeclare f\r\ndeclare g\r\ndeclare h\r\ndeclare i\r\ndeclare j\r\ndeclare k\r\n"
     "a = 7\r\nb = 3\r\nc = a + b\r\nd = a - b\r\ne = a and b\r\nf = a or b\r\ng = a xor b\r\n"
     "h = a * b\r\ni = a / b\r\nj = h / 7\r\nk = c * d\r\noutput #1, k\r\nend\r\n"},
    {"nested loops on two variables, with a delay",
     "rambottom 32768\r\nramtop 65000\r\nstart\r\ndeclare riga\r\ndeclare col\r\n"
     "for riga = 1 to 3\r\nfor col = 1 to 4\r\noutput #1, col\r\nwait 2\r\nnext\r\noutput #2, riga\r\n"
     "next\r\nend\r\n"},
    {"subs calling subs",
     "rambottom 32768\r\nramtop 65000\r\nstart\r\ndeclare luce\r\nluce = 1\r\ngosub lampeggia\r\n"
     "gosub lampeggia\r\nend\r\nsub lampeggia\r\ngosub accendi\r\nwait 3\r\ngosub spegni\r\nendsub\r\n"
     "sub accendi\r\noutput #1, luce\r\nendsub\r\nsub spegni\r\noutput #1, 0\r\nendsub\r\n"},
    {"a button read and tested, a rotation",
     "rambottom 32768\r\nramtop 65000\r\nstatic premuto = 254\r\nstart\r\ndeclare tasto\r\n"
     "declare led\r\nled = 1\r\ninput #0, tasto\r\nif tasto = premuto\r\nrotate led,l\r\nelse\r\n"
     "rotate led,r\r\nendif\r\noutput #1, led\r\nend\r\n"},
    {"an asm block beside the BASIC",
     "rambottom 32768\r\nramtop 65000\r\nstart\r\ndeclare x\r\nx = 5\r\nasm\r\n ld a,(32768)\r\n inc a\r\n"
     " ld (32768),a\r\nendasm\r\noutput #1, x\r\nend\r\n"},
    {"a label loop that ends",
     "rambottom 32768\r\nramtop 65000\r\nstart\r\ndeclare n\r\nn = 0\r\ngiro:\r\nn = n + 1\r\n"
     "output #1, n\r\nif n # 5\r\ngoto giro\r\nendif\r\nend\r\n"},
};

class SilentPrograms : public ScratchFolderTest {};

TEST_F(SilentPrograms, CompileAndRunWithoutAWord) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.what);
    write_file(dir_ / "p.bas", program.source);
    const RunResult listing = run({"p"});
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.err, "");
    const RunResult board = run({"--hex", "--run", "p"});
    EXPECT_EQ(board.status, 0);
    EXPECT_EQ(board.err, "");
    EXPECT_NE(board.out.find("programma terminato (HALT)"), std::string::npos) << board.out;
  }
}

}  // namespace
}  // namespace basz80::test
