// Every warning that says the assembler will refuse a line is checked against pasmo
// itself: the listing of each example is assembled, and pasmo must refuse it. Where
// pasmo takes the line, the warning says what the program does instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "executable_run.h"

namespace basz80::test {
namespace {

class Claims : public ScratchFolderTest {
 protected:
  // The warnings of `statements` (between a header and end) and whether pasmo
  // assembles their listing.
  struct Outcome {
    std::string err;
    bool assembled = false;
  };
  Outcome compile_and_assemble(const std::string& statements) {
    write_file(dir_ / "c.bas", "rambottom 32768\r\nramtop 65000\r\ndeclare a\r\nstatic k = 3\r\nstart\r\n" +
                                   statements + "end\r\n");
    const RunResult r = run({"--syntax=pasmo", "-o", "c.asm", "c"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string command =
        "cd '" + dir_.string() + "' && '" BASZ80_TEST_PASMO "' c.asm c.bin > /dev/null 2>&1";
    return {r.err, std::system(command.c_str()) == 0};
  }
};

TEST_F(Claims, WhatTheWarningsSayOfTheAssemblerIsTrue) {
  struct Row {
    const char* statements;
    const char* says;  // a part of the warning
    bool assembled;    // what pasmo does with the listing
  };
  const Row rows[] = {
      {"a = 3c\r\n", "\"3c\" non è un numero che l'assemblatore conosce: rifiuterà la riga", false},
      {"a = b c\r\n", "arriva all'assemblatore così com'è, che lo rifiuterà", false},
      {"output #, a\r\n", "manca il numero della porta dopo \"#\": l'assemblatore rifiuterà la riga", false},
      {"output #zz, a\r\n", "l'assemblatore la cerca come simbolo e, se non c'è, rifiuta la riga", false},
      {"a = a + b + 1\r\n", "altrimenti rifiuta la riga", false},
      {"a == 1\r\n", "con due, il secondo finisce nel valore e l'assemblatore rifiuterà la riga", false},
      {"if a = 1 output #1, a\r\nendif\r\n", "finisce nell'operando e l'assemblatore rifiuterà la riga",
       false},
      {"for i = 1 to 2.5\r\nnext\r\n", "non è un numero intero: l'assemblatore rifiuterà il confronto",
       false},
      {"for i = 1 to 1e10\r\nnext\r\n", "non lo legge come un numero e rifiuterà il confronto", false},
      {"goto\r\n", "goto senza il nome dell'etichetta: l'assemblatore rifiuterà la riga", false},
      {"a = zz\r\n", "l'assemblatore lo cerca come etichetta e, se non c'è, rifiuta la riga", false},
      {"gosub s\r\nend\r\nsub\r\nendsub\r\n", "sub senza nome: l'assemblatore rifiuterà la riga", false},
      {"hl:\r\n", "l'etichetta \"hl\" ha il nome del registro HL: l'assemblatore la rifiuta", false},
      {"l1:\r\nl1:\r\n", "l'assemblatore rifiuta la seconda", false},
      // basz80 writes the exit test with the number it read: pasmo takes it.
      {"for i = 1 to 1,5\r\nnext\r\n", "il limite del for \"1,5\" per basz80 vale 1: il ciclo arriva a 1",
       true},
      {"for i = 1 to 1e2\r\nnext\r\n", "", true},
      {"for i = 1 to 100.0\r\nnext\r\n", "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.statements);
    const Outcome outcome = compile_and_assemble(row.statements);
    if (*row.says == '\0')
      EXPECT_EQ(outcome.err, "");
    else
      EXPECT_NE(outcome.err.find(row.says), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.assembled, row.assembled);
  }
}

}  // namespace
}  // namespace basz80::test
