// The layout check: code, variables and stack apart, with exact messages.
#include "assembler/layout.h"

#include <gtest/gtest.h>

#include "asm_helpers.h"
#include "text/failure.h"

namespace basz80 {
namespace {

using namespace basz80::testing;

/// Every message check_layout gives, one "LINE: TEXT" per line, errors as "errore".
std::string messages(const AddressMap& map, const ProgramFacts& facts) {
  // Warnings come back as a list while an error is thrown, so the result holds either warnings or
  // a single error line, never both. An empty string means the layout passed.
  try {
    std::string text;
    // The kind is dereferenced without a test: a diagnostic returned by check_layout has to carry
    // one.
    for (const Diagnostic& warning : check_layout(map, facts))
      text += std::to_string(warning.line) + ": " + warning.text + " [-W" +
              std::string(warning_kind_name(*warning.kind)) + "]\n";
    return text;
  } catch (const CompileError& error) {
    return std::to_string(error.line()) + ": errore: " + error.what() + "\n";
  }
}

/// A program of 152 bytes from `org`: line 15, then the routine _wait; vars at rambottom.
struct Layout {
  const char* what;
  std::uint32_t org;
  // An absent value differs from 0: the messages then speak of a missing rambottom instead of
  // quoting its address.
  std::optional<std::uint32_t> ram_bottom;
  std::optional<std::uint32_t> ram_top;
  // Whether start loads SP. When false the map gets no stack_top, and ramtop is known only through
  // the facts.
  bool start;
  const char* expected;
};

// Fills `facts` and returns the map that goes with them, so both describe the same program. It has
// to run before messages() reads the facts.
AddressMap map_of(const Layout& layout, ProgramFacts& facts) {
  facts.ram_bottom = layout.ram_bottom;
  // This line and the ramtop line are set even in rows that lack the value; the texts expected for
  // those rows name neither of them.
  facts.ram_bottom_line = 4;
  facts.ram_top = layout.ram_top;
  facts.ram_top_line = 5;
  facts.start_sets_stack = layout.start;
  facts.start_line = 13;
  // Without rambottom the variables start at 0, so luce is at 0 and durata at 1; with rambottom
  // 120 they are at 120 and 121.
  const std::uint32_t bottom = layout.ram_bottom.value_or(0);
  facts.variables = {{"luce", bottom, 11}, {"durata", bottom + 1, 12}};
  AddressMap map;
  map.org = layout.org;
  // One past the last byte: a program at 0 has code_end 152, while the messages give 151 as its
  // last address.
  map.code_end = layout.org + 152;
  map.code = {{layout.org, layout.org + 100, 15, ""}, {layout.org + 100, layout.org + 152, 0, "_wait"}};
  map.ram_bottom = layout.ram_bottom;
  // Both assignments hang on the `if`, joined by the comma. A missing ramtop becomes SP = 0, from
  // which the first push wraps round and writes at FFFFh.
  if (layout.start) map.stack_top = layout.ram_top.value_or(0), map.stack_line = 13;
  return map;
}

// The Z80 lowers SP before it writes, so ramtop 32770 puts the first stack byte at 32769, which is
// durata. Code from 65384 ends exactly at 65535, where a stack starting from 0 writes first; code
// from 65500 would end at 65651, past the memory. In the row with two warnings the stack comes
// before the variables: the order is that of check_layout, not of the line numbers.
const Layout kLayouts[] = {
    {"a correct program", 0, 32768, 65535, true, ""},
    {"a correct program at 8000h", 0x8000, 0x9000, 0, true, ""},
    {"no rambottom", 0, std::nullopt, 65535, true,
     "11: errore: senza rambottom le variabili vanno da 0 (0h) a 1 (1h), sovrapposte al codice del programma "
     "(da 0 (0h) a 151 (97h)): il programma si sovrascriverebbe; la variabile luce (riga 11) è all'indirizzo "
     "0 (0h), nel codice della riga 15; indica con rambottom un indirizzo fuori dal codice\n"},
    {"rambottom inside the code", 0, 120, 65535, true,
     "4: errore: con rambottom 120 (78h) le variabili vanno da 120 (78h) a 121 (79h), sovrapposte al codice "
     "del "
     "programma (da 0 (0h) a 151 (97h)): il programma si sovrascriverebbe; la variabile luce (riga 11) è "
     "all'indirizzo 120 (78h), nel codice della routine _wait; sposta rambottom fuori dal codice\n"},
    {"ramtop inside the variables", 0, 32768, 32770, true,
     "13: errore: con ramtop 32770 (8002h) alla riga 5, lo stack scrive il suo primo byte in 32769 (8001h), "
     "sulla "
     "variabile durata (riga 12): le chiamate cancellerebbero le variabili; sposta ramtop sopra l'ultima "
     "variabile, che è in 32769 (8001h)\n"},
    {"ramtop inside the code", 0, 32768, 50, true,
     "13: errore: con ramtop 50 (32h) alla riga 5, lo stack scrive il suo primo byte in 49 (31h), dentro il "
     "codice "
     "della riga 15 (il programma va da 0 (0h) a 151 (97h)): le chiamate cancellerebbero il programma; "
     "sposta "
     "ramtop fuori dal codice\n"},
    {"no ramtop, code up to the last address", 65384, 1000, std::nullopt, true,
     "13: errore: senza ramtop lo stack scrive il suo primo byte in 65535 (FFFFh), dentro il codice della "
     "routine _wait (il programma va da 65384 (FF68h) a 65535 (FFFFh)): le chiamate cancellerebbero il "
     "programma; indica con ramtop un indirizzo fuori dal codice\n"},
    {"ramtop inside the code, but start never loads SP", 0, 32768, 50, false,
     "5: ramtop 50 (32h) è sotto rambottom 32768 (8000h), alla riga 4: lo stack scende da ramtop verso "
     "indirizzi più bassi, lontano dalle variabili, e può finire sul codice [-Wmemoria]\n"},
    {"code near 64 KiB", 65500, 1000, 2000, true,
     "15: errore: il codice della riga 15 va oltre l'ultimo indirizzo della memoria, 65535 (FFFFh): il "
     "programma parte da 65500 (FFDCh) e finirebbe a 65651 (10073h); abbassa l'indirizzo di partenza o "
     "accorcia il programma\n"},
    {"variables and stack in the first page, code at 8000h", 0x8000, std::nullopt, 200, true,
     "13: con ramtop 200 (C8h) alla riga 5, lo stack scrive il suo primo byte in 199 (C7h), nei primi 256 "
     "byte "
     "della memoria, mentre il codice parte da 32768 (8000h): su molte schede lì ci sono la ROM o il monitor "
     "[-Wmemoria]\n"
     "11: senza rambottom le variabili vanno da 0 (0h) a 1 (1h), nei primi 256 byte della memoria, mentre il "
     "codice parte da 32768 (8000h): su molte schede lì ci sono la ROM o il monitor; indica con rambottom un "
     "indirizzo nella RAM della scheda [-Wmemoria]\n"},
    {"ramtop below rambottom", 0, 40000, 39000, false,
     "5: ramtop 39000 (9858h) è sotto rambottom 40000 (9C40h), alla riga 4: lo stack scende da ramtop verso "
     "indirizzi più bassi, lontano dalle variabili, e può finire sul codice [-Wmemoria]\n"},
};

TEST(Layout, MessagesGiveAddressesAndLines) {
  for (const Layout& layout : kLayouts) {
    // New for each row, so no value is left over from the row before.
    ProgramFacts facts;
    const AddressMap map = map_of(layout, facts);
    EXPECT_EQ(messages(map, facts), layout.expected) << layout.what;
  }
}

TEST(Layout, AnExampleAssembledOverItsVariables) {
  // semaforo keeps its four variables at rambottom 32768: fine at 0, on the code at 8000h.
  ProgramFacts facts;
  // The facts are written by hand and shared by both runs; just the origin changes, so the
  // difference in outcome comes from where the code lies.
  facts.ram_bottom = 32768;
  facts.ram_bottom_line = 4;
  facts.ram_top = 65535;
  facts.ram_top_line = 5;
  facts.start_sets_stack = true;
  facts.start_line = 15;
  facts.variables = {{"luce", 32768, 11}, {"durata", 32769, 12}, {"ciclo", 32770, 13}, {"lampo", 32771, 14}};
  // Assembles the example at `org` and keeps the address map alone. With one address range per
  // line, the message can say which line's code a variable overlaps.
  const auto map_at = [&](const char* org) {
    return assemble(numbered_listing(example_text("semaforo", org)), facts, Addresses::per_line,
                    pasmo_settings())
        .map;
  };
  EXPECT_EQ(messages(map_at("0"), facts), "");
  EXPECT_EQ(
      messages(map_at("8000h"), facts),
      "4: errore: con rambottom 32768 (8000h) le variabili vanno da 32768 (8000h) a 32771 (8003h), "
      "sovrapposte al codice del programma (da 32768 (8000h) a 32936 (80A8h)): il programma si "
      "sovrascriverebbe; la variabile luce (riga 11) è all'indirizzo 32768 (8000h), nel codice della riga "
      "17; sposta rambottom fuori dal codice\n");
}

// The hexadecimal part has no leading zeros and upper-case digits: 0 gives 0h, not 0000h as in the
// map file.
TEST(Layout, AddressText) {
  EXPECT_EQ(address_text(0), "0 (0h)");
  EXPECT_EQ(address_text(32768), "32768 (8000h)");
  EXPECT_EQ(address_text(65535), "65535 (FFFFh)");
}

}  // namespace
}  // namespace basz80
