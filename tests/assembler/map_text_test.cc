// The map file's text, written out in full.
#include "assembler/map_text.h"

#include <gtest/gtest.h>

namespace basz80 {
namespace {

// `text` with the platform's line ends in place of CR LF.
std::string platform_lines(std::string text) {
#ifndef _WIN32
  // Erasing the CR leaves `at` on the LF, so the search goes on from there without rereading the
  // start. The loop ends when no CR LF pair is left; on Windows the text stays as it is.
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
#endif
  return text;
}

// Checks spacing as well as content. Names are padded to 8 characters for luce and durata, and to
// 9 for faseverde, with two blanks before the address.
TEST(MapText, ListsLinesRoutinesVariablesConstantsLabelsAndStack) {
  AddressMap map;
  map.org = 0x8000;
  // One past the last byte, so the text gives 801Fh as the end and 32 bytes as the length.
  map.code_end = 0x8020;
  map.code = {{0x8000, 0x8003, 15, ""},
              {0x8003, 0x8010, 17, ""},
              {0x8010, 0x8014, 15, ""},
              {0x8014, 0x8020, 0, "_wait"}};
  map.variables = {{"luce", 0x9000, 11}, {"durata", 0x9001, 12}};
  map.labels = {{"faseverde", 0x8010, 31}};
  map.constants = {{"giallo", "2", 7}};
  map.ram_bottom = 0x9000;
  // Zero is a real stack address here and must be printed as SP = 0000h; a map that leaves
  // stack_top unset gives the "non impostato" text instead.
  map.stack_top = 0;
  map.stack_line = 15;
  EXPECT_EQ(map_text(map), platform_lines("Mappa degli indirizzi\r\n"
                                          "\r\n"
                                          "Codice: da 8000h (32768) a 801Fh (32799), 32 byte\r\n"
                                          "\r\n"
                                          "Righe del programma\r\n"
                                          "  riga 15      8000h-8002h    32768-32770       3 byte\r\n"
                                          "  riga 17      8003h-800Fh    32771-32783      13 byte\r\n"
                                          "  riga 15      8010h-8013h    32784-32787       4 byte\r\n"
                                          "\r\n"
                                          "Routine\r\n"
                                          "  _wait        8014h-801Fh    32788-32799      12 byte\r\n"
                                          "\r\n"
                                          "Variabili, da rambottom 9000h (36864)\r\n"
                                          "  luce      9000h   36864   riga 11\r\n"
                                          "  durata    9001h   36865   riga 12\r\n"
                                          "\r\n"
                                          "Costanti\r\n"
                                          "  giallo    = 2         riga 7\r\n"
                                          "\r\n"
                                          "Etichette e sub\r\n"
                                          "  faseverde  8010h   32784   riga 31\r\n"
                                          "\r\n"
                                          "Stack: SP = 0000h (0), impostato da start alla riga 15; scende "
                                          "verso gli indirizzi più bassi\r\n"));
}

// With nothing to list, the headings for lines and variables stay, while those for routines,
// constants and labels disappear. An empty code range gives "nessun byte" rather than a last
// address below the first.
TEST(MapText, AnEmptyProgram) {
  EXPECT_EQ(
      map_text(AddressMap{}),
      platform_lines(
          "Mappa degli indirizzi\r\n\r\nCodice: da 0000h (0), nessun byte\r\n\r\nRighe del programma\r\n\r\n"
          "Variabili, senza rambottom\r\n  nessuna\r\n\r\nStack: non impostato dal programma\r\n"));
}

TEST(MapText, NoLineEndsInBlanks) {
  AddressMap map;
  map.constants = {{"k", "5", 0}};  // no line to name: the value's column is the last
  map.variables = {{"x", 0xC000, 0}};
  const std::string text = map_text(map);
  // The line end must follow the value directly, which shows that the empty last column left no
  // padding.
  EXPECT_NE(text.find("  k         = 5" + platform_lines("\r\n")), std::string::npos) << text;
  // Both searches are needed: a trailing blank comes before LF on some platforms and before CR on
  // Windows.
  EXPECT_EQ(text.find(" \n"), std::string::npos) << text;
  EXPECT_EQ(text.find(" \r"), std::string::npos) << text;
}

}  // namespace
}  // namespace basz80
