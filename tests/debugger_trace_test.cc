// basz80 --trace: each BASIC line as it runs, its time and what it changed, whole.
#include <gtest/gtest.h>

#include <string>

#include "debugger_programs.h"

namespace basz80::test {
namespace {

class DebuggerTrace : public ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    write_debugger_programs(dir_);
  }
};

TEST_F(DebuggerTrace, EveryLineWithItsTimeAndChanges) {
  const RunResult r = run({"--trace", "w"});
  EXPECT_EQ(r.out,
            "    0.000000 s             0  riga    5  start\n"
            "    0.000002 s            10  riga    6  x = 1  -> x 1 (era 0)\n"
            "    0.000007 s            30  riga    7  wait 3\n"
            "    0.008436 s         33744  riga    8  gosub accendi\n"
            "    0.008440 s         33761  riga   13  output #1, x  -> porta 1: 1  01h  00000001\n"
            "    0.008446 s         33785  riga   14  endsub\n"
            "    0.008448 s         33795  riga    9  x = x + 1  -> x 2 (era 1)\n"
            "    0.008458 s         33832  riga   10  input #2, k\n"
            "    0.008464 s         33856  riga   11  end\n"
            "programma terminato (HALT) dopo 0.008 s di tempo simulato, 33860 cicli di clock\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(DebuggerTrace, TheLimitStopsTheRunWithANote) {
  const RunResult r = run({"--trace", "--trace-limit", "4", "w"});
  EXPECT_EQ(r.out,
            "    0.000000 s             0  riga    5  start\n"
            "    0.000002 s            10  riga    6  x = 1  -> x 1 (era 0)\n"
            "    0.000007 s            30  riga    7  wait 3\n"
            "    0.008436 s         33744  riga    8  gosub accendi\n"
            "traccia fermata al limite di 4 righe (--trace-limit) dopo 0.008440 s, 33761 cicli\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(DebuggerTrace, IntoAFileWithAFaultOnItsLine) {
  const RunResult r = run({"--trace=giu.txt", "--trace-limit=3", "giu"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(dir_ / "giu.txt"),
            "    0.000000 s             0  riga    4  start\n"
            "    0.000002 s            10  riga    5  gosub giu\n"
            "    0.000006 s            27  riga    8  x = x + 1  -> x 1 (era 0)\n"
            "traccia fermata al limite di 3 righe (--trace-limit) dopo 0.000016 s, 64 cicli\n");
  const RunResult whole = run({"--trace=giu.txt", "giu"});
  EXPECT_EQ(whole.status, 1);
  EXPECT_NE(whole.err.find("giu.bas:9: errore: lo stack è sceso fino alla variabile \"x\""),
            std::string::npos);
  const std::string text = read_file(dir_ / "giu.txt");
  EXPECT_NE(text.find("riga    9  gosub giu  -> x 19 (era 15)\nfermato per un errore dopo"),
            std::string::npos);
}

// On a board whose end goes back to the monitor, the trace ends as --run does.
TEST_F(DebuggerTrace, BackToTheMonitorOfTheBoard) {
  write_file(dir_ / "mon.bas", "rambottom 49152\nramtop 64511\ndeclare x\nstart\nx = 1\nend\n");
  const RunResult r = run({"--trace", "--board", "rc2014-scm", "mon"});
  EXPECT_EQ(
      r.out,
      "    0.000000 s             0  riga    4  start\n"
      "    0.000001 s            10  riga    5  x = 1  -> x 1 (era 0)\n"
      "    0.000004 s            30  riga    6  end\n"
      "programma tornato al monitor dopo 0.000 s di tempo simulato, 45 cicli di clock (scheda rc2014-scm a "
      "7.3728 MHz)\n");
  EXPECT_EQ(r.err, "");
  const RunResult debug = run({"--debug", "--board", "rc2014-scm", "mon"}, "c\n");
  EXPECT_NE(debug.out.find("mon.bas:6  end\n  programma tornato al monitor\n"), std::string::npos)
      << debug.out;
}

TEST_F(DebuggerTrace, OptionsThatDoNotGoTogether) {
  EXPECT_NE(run({"--trace", "--run", "w"}).err.find("--run, --debug, --dap e --trace non vanno insieme"),
            std::string::npos);
  EXPECT_NE(run({"--trace-limit", "5", "w"}).err.find("--trace-limit vale solo con --trace"),
            std::string::npos);
  EXPECT_NE(run({"--trace", "--trace-limit", "0", "w"}).err.find("non valido per --trace-limit"),
            std::string::npos);
  EXPECT_NE(run({"--trace=w.bas", "w"}).err.find("la traccia \"w.bas\" è il sorgente stesso"),
            std::string::npos);
}

}  // namespace
}  // namespace basz80::test
