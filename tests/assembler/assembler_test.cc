// The assembler step with the real pasmo: images, rejected listings, a missing pasmo.
#include "assembler/assembler.h"

#include <gtest/gtest.h>

#include "asm_helpers.h"
#include "text/diagnostic.h"
#include "text/failure.h"

namespace basz80 {
namespace {

using namespace basz80::testing;

/// The CompileError `assemble` throws for `listing`, as "LINE: MESSAGE".
std::string rejection(const Listing& listing, const AssemblerSettings& settings = pasmo_settings()) {
  try {
    assemble(listing, {}, Addresses::per_line, settings);
  } catch (const CompileError& error) {
    return std::to_string(error.line()) + ": " + message_text(diagnostic_of(error, "", kNoLine));
  }
  return "accepted";
}

class Examples : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(All, Examples, ::testing::ValuesIn(kExamples));

TEST_P(Examples, BothWaysGiveTheBinaryPasmoWrites) {
  for (const char* org : {"0", "32768"}) {
    const std::string text = example_text(GetParam(), org);
    Listing listing = numbered_listing(text);
    listing.origin = static_cast<std::uint32_t>(std::stoul(org));
    const AssembledProgram plain = assemble(listing, {}, Addresses::extent, pasmo_settings());
    const AssembledProgram lines = assemble(listing, {}, Addresses::per_line, pasmo_settings());
    EXPECT_EQ(plain.image, pasmo_by_hand(text, "--bin"));
    EXPECT_EQ(lines.image, plain.image);
    ASSERT_GT(plain.image.size(), 10u);
    EXPECT_FALSE(plain.per_line);
    EXPECT_TRUE(lines.per_line);
    EXPECT_EQ(plain.map.org, listing.origin);
    EXPECT_EQ(lines.map.org, listing.origin);
    EXPECT_EQ(plain.map.code_end, lines.map.code_end);
  }
}

/// A listing of `ORG 0`, the given lines and `END`, each line with its origin.
Listing listing_of(const std::vector<std::pair<LineOrigin, std::string>>& lines) {
  Listing listing{"              ORG 0\r\n", {{}}};
  for (const auto& [origin, text] : lines) {
    listing.text += text + "\r\n";
    listing.origins.push_back(origin);
  }
  listing.text += "              END\r\n";
  listing.origins.push_back({});
  return listing;
}

struct Rejected {
  const char* what;
  std::vector<std::pair<LineOrigin, std::string>> lines;
  const char* message;  ///< "LINE: MESSAGE" as thrown
};

// pasmo's own words after the colon, as pasmo 0.5.3 writes them.
const Rejected kRejected[] = {
    {"an unsupported relation (if a >= b)",
     {{{3, ""}, "              LD A,= b"}, {{3, ""}, "              LD B,A"}},
     "3: l'assemblatore rifiuta \"LD A,= b\": Value expected but '='found"},
    {"an asm line with a bad operand",
     {{{11, ""}, "              NOP"}, {{12, ""}, "              LD A,(x y)"}},
     "12: l'assemblatore rifiuta \"LD A,(x y)\": Expected ')' but 'y' found"},
    {"an undefined label",
     {{{20, ""}, "              JP nowhere"}},
     "20: l'assemblatore rifiuta \"JP nowhere\": Symbol 'nowhere' is undefined"},
    {"a constant named like a register",
     {{{6, ""}, "hl: EQU 3"}},
     "6: l'assemblatore rifiuta \"hl: EQU 3\": Unexpected 'HL' used as instruction"},
    {"a label named like a condition",
     {{{7, ""}, "nz:"}},
     "7: l'assemblatore rifiuta \"nz:\": Unexpected 'NZ' used as instruction"},
    {"a constant without value",
     {{{6, ""}, "k: EQU "}},
     "6: l'assemblatore rifiuta \"k: EQU\": Value expected but '(eol)'found"},
    {"a label defined twice",
     {{{7, ""}, "uno:"}, {{9, ""}, "uno:"}},
     "9: l'assemblatore rifiuta \"uno:\": Invalid definition, previously defined as EQU or label"},
    {"a relative jump too far",
     {{{4, ""}, "              JR $+300"}},
     "4: l'assemblatore rifiuta \"JR $+300\": Relative jump out of range"},
    {"a character outside ASCII",
     {{{5, ""}, "              LD A,\xc3\xa8"}},
     "5: l'assemblatore rifiuta \"LD A,\xc3\xa8\": Unexpected character: &C3"},
    {"a routine line",
     {{{0, "_wait"}, "_wait:"}, {{0, "_wait"}, "              DJNZ _wait9"}},
     "0: l'assemblatore rifiuta \"DJNZ _wait9\" nella routine _wait: Symbol '_wait9' is undefined"},
    {"a macro body, named where the bad text is",
     {{{2, ""}, "twice MACRO"},
      {{3, ""}, "              LD A,(x y)"},
      {{4, ""}, "              ENDM"},
      {{5, ""}, "              twice"}},
     "3: l'assemblatore rifiuta \"LD A,(x y)\": Expected ')' but 'y' found"},
    {"a line of no BASIC line",
     {{{0, ""}, "              BAD A"}},
     "0: l'assemblatore rifiuta \"BAD A\" alla riga 2 del listato: Unexpected 'A' used as instruction"},
};

TEST(Assembler, RejectedListingsNameTheBasicLine) {
  for (const Rejected& rejected : kRejected)
    EXPECT_EQ(rejection(listing_of(rejected.lines)), rejected.message) << rejected.what;
}

TEST(Assembler, AFaultInAnIncludedFileNamesThatFile) {
  TempDir dir;
  const fs::path included = dir.path() / "lib.asm";
  std::ofstream(included, std::ios::binary) << "  NOP\r\n  JP nowhere\r\n";
  EXPECT_EQ(rejection(listing_of({{{8, ""}, "              INCLUDE \"" + included.string() + "\""}})),
            "0: l'assemblatore rifiuta la riga 2 del file \"" + included.string() +
                "\": Symbol 'nowhere' is undefined");
}

TEST(Assembler, MissingPasmoSaysHowToInstallIt) {
  AssemblerSettings settings;
  settings.path_variable = "/nonexistent:" + TempDir().path().string();
  EXPECT_EQ(rejection(numbered_listing("  ORG 0\r\n  NOP\r\n"), settings),
            "0: non trovo l'assemblatore pasmo, che serve per scrivere il file da caricare sulla scheda: "
            "installalo con \"sudo apt-get install pasmo\" (il pacchetto Debian pasmo), oppure scrivi il suo "
            "percorso nella variabile d'ambiente BASZ80_PASMO");
  settings.pasmo_variable = "/nonexistent/pasmo";
  EXPECT_EQ(
      rejection(numbered_listing("  ORG 0\r\n"), settings),
      "0: la variabile d'ambiente BASZ80_PASMO indica \"/nonexistent/pasmo\", ma lì non c'è un programma "
      "che si possa avviare");
}

TEST(Assembler, TheVariableNamesThePasmoToRun) {
  AssemblerSettings settings;
  settings.pasmo_variable = BASZ80_TEST_PASMO;
  EXPECT_EQ(find_assembler(settings), fs::path(BASZ80_TEST_PASMO));
  EXPECT_EQ(
      assemble(numbered_listing("  ORG 0\r\n  NOP\r\n  HALT\r\n"), {}, Addresses::per_line, settings).image,
      std::string("\x00\x76", 2));
}

TEST(Assembler, ThePasmoBesideTheProgramComesFirst) {
  // The folder of the program (basz80.exe's on Windows) wins over the variable and PATH.
  const TempDir beside;
  const fs::path own = beside.path() / "pasmo";
  fs::copy_file(BASZ80_TEST_PASMO, own);
  AssemblerSettings settings;
  settings.program_folder = beside.path().string();
  settings.pasmo_variable = "/nonexistent/pasmo";
  settings.path_variable = fs::path(BASZ80_TEST_PASMO).parent_path().string();
  EXPECT_EQ(find_assembler(settings), own);
  // A folder without pasmo is passed over.
  const TempDir empty;
  settings.program_folder = empty.path().string();
  settings.pasmo_variable = BASZ80_TEST_PASMO;
  EXPECT_EQ(find_assembler(settings), fs::path(BASZ80_TEST_PASMO));
}

TEST(Assembler, LeavesNoFileBehind) {
  // A folder of its own for the temporary files, so that nothing else writes there.
  TempDir temp;
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string saved = old_tmpdir ? old_tmpdir : "";
  setenv("TMPDIR", temp.path().c_str(), 1);
  assemble(numbered_listing("  ORG 0\r\n  NOP\r\n"), {}, Addresses::per_line, pasmo_settings());
  const std::string rejected = rejection(numbered_listing("  ORG 0\r\n  JP nowhere\r\n"));
  old_tmpdir ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
  EXPECT_NE(rejected, "accepted");
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

}  // namespace
}  // namespace basz80
