// Sources no real program holds: each compiles or fails with a message, never more.
#include <gtest/gtest.h>

#include <string>

#include "driver/compile.h"

namespace {

using basz80::compile_text;

std::string repeat(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

TEST(Robustness, TenThousandNestedBlocks) {
  const auto ifs = compile_text(repeat("if a = 1\r\n", 10000) + repeat("endif\r\n", 10000));
  ASSERT_TRUE(ifs.ok) << ifs.message;
  EXPECT_NE(ifs.listing.find("\r\n__if10000\r\n__if9999\r\n"), std::string::npos);

  const auto loops = compile_text(repeat("for i = 1 to 2\r\n", 10000) + repeat("next\r\n", 10000));
  ASSERT_TRUE(loops.ok) << loops.message;
  EXPECT_NE(loops.listing.find("\r\n              jp __for1\r\n__if10000\r\n"), std::string::npos);
}

TEST(Robustness, StatementsWithNothingToWorkOn) {
  struct Case {
    const char* source;
    const char* message;  // empty when the source compiles
  };
  const Case cases[] = {
      {"=\r\n", ""},
      {"+\r\n", ""},
      {"x=\r\n", ""},
      {"if\r\n", "prog.bas:1: errore: manca l'operatore di confronto (=, >, <, #) nell'istruzione if"},
      {"if =\r\n", ""},
      {"for\r\n", "prog.bas:1: errore: manca la parola \"to\" nell'istruzione for"},
      {"for =\r\n", "prog.bas:1: errore: manca la parola \"to\" nell'istruzione for"},
      {"next\r\n", "prog.bas:1: errore: next senza un ciclo for aperto"},
      {"rotate\r\n", "prog.bas:1: errore: manca \",\" nell'istruzione rotate"},
      {"rotate ,\r\n", ""},
      {"input\r\n", "prog.bas:1: errore: manca \",\" nell'istruzione input"},
      {"output #\r\n", "prog.bas:1: errore: manca \",\" nell'istruzione output"},
      {"output #,\r\n", ""},
      {"static\r\n", "prog.bas:1: errore: manca \"=\" nell'istruzione static"},
      {"static =\r\n", ""},
      {"declare\r\n", ""},
      {"let\r\n", "prog.bas:1: errore: manca \"=\" nell'assegnazione"},
      {"wait\r\n", ""},
      {"sub\r\nendsub\r\n", ""},
      {"goto\r\n", ""},
      {"asm\r\n", "prog.bas:1: errore: blocco asm non chiuso da endasm"},
      {":\r\n", ""},
      {"#\r\n", ""},
      {"'\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const auto result = compile_text(c.source);
    EXPECT_EQ(result.ok, *c.message == '\0');
    EXPECT_EQ(result.message, c.message);
  }
}

TEST(Robustness, LongLinesAndControlBytes) {
  const std::string longest = "rem " + std::string(32763, 'x');
  EXPECT_TRUE(compile_text(longest + "\r\n").ok);
  const auto too_long = compile_text("end\r\n" + longest + "x\r\n");
  EXPECT_FALSE(too_long.ok);
  EXPECT_EQ(too_long.message, "prog.bas:2: errore: riga più lunga di 32767 caratteri");
  EXPECT_EQ(too_long.listing, "              HALT\r\n");

  EXPECT_TRUE(compile_text(std::string(100000, '\n')).ok);  // empty lines
  // Dropped 0x00 bytes count toward the length of their line.
  EXPECT_EQ(compile_text("end\n" + std::string(40000, '\0')).message,
            "prog.bas:2: errore: riga più lunga di 32767 caratteri");
  EXPECT_EQ(compile_text(std::string("e\0nd\r\n\x1a"
                                     "end\r\n",
                                     12))
                .listing,
            "              HALT\r\n\r\n              .end\r\n\r\n");
}

TEST(Robustness, SubroutineSectionIsReadBackLikeAFile) {
  // Every line end of the source ends a line of the section.
  const auto feeds = compile_text("sub s\nrem a\rrem b\r\nendsub\n");
  ASSERT_TRUE(feeds.ok) << feeds.message;
  EXPECT_EQ(feeds.listing,
            "; subroutines usate nel programma\r\ns:\r\n; a\r\n; b\r\n              RET\r\n\r\n"
            "              .end\r\n\r\n");
  // A line longer than a text cannot be read back: the main program alone is kept.
  const auto wide = compile_text("end\r\nsub s\r\ngoto " + std::string(32760, 'x') + "\r\nendsub\r\n");
  EXPECT_FALSE(wide.ok);
  EXPECT_EQ(wide.message, "basz80: errore: riga più lunga di 32767 caratteri");
  EXPECT_TRUE(wide.listing == "              HALT\r\n; subroutines usate nel programma\r\ns:\r\n")
      << wide.listing.substr(0, 120);
  // Read back, the section is no source: a byte-order mark starting it stays.
  const auto marked = compile_text(
      "end\r\nsub \xEF\xBB\xBF"
      "s\r\ngoto " +
      std::string(32760, 'x') + "\r\nendsub\r\n");
  EXPECT_TRUE(marked.listing ==
              "              HALT\r\n; subroutines usate nel programma\r\n\xEF\xBB\xBF"
              "s:\r\n")
      << marked.listing.substr(0, 120);
}

}  // namespace
