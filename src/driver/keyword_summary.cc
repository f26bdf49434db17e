#include <string_view>

#include "driver/console.h"
#include "driver/platform.h"
#include "text/console_write.h"

namespace basz80 {

bool show_keyword_summary(Console& console) {
  static constexpr std::string_view kEntries[23] = {
      "Parole chiave RISERVATE nella presente implementazione:",
      "",
      "Ramtop, Rambottom: definizione dell'area di RAM del sistema.",
      "",
      "Static: definizione costanti.",
      "Rem e \"'\": righe di commento.",
      "",
      "Declare, Let; definizione variabili (anche in linea).",
      "",
      "Start, If, Else, Endif, Goto, Gosub, Sub, Endsub, Wait, End.",
      "Rotate, For, Next.",
      "",
      "Input #, Output #: input ed output da porta.",
      "Asm, Endasm: delimitano un gruppo di istruzioni in assembler.",
      "",
      "OPERATORI: \"=\": uguale, assegnazione e allocazione in linea.",
      "           \"<\", \">\", \"#\", \"=\": operatori relazionali.",
      "           \"+\", \"-\": somma e sottrazione.",
      "           \"*\", \"/\": prodotto e rapporto.",
      "           \":\": etichetta.",
      "           AND, OR, XOR: operatori logici.",
      "",
      "basz80: compilatore Integer BASIC per Z80",
  };
  const bool effects = console_effects_enabled(console.out);
  if (effects) {
    clear_screen(console.out);
    set_colours(console.out, 10, 0);
  }
  for (std::string_view entry : kEntries) {
    write_text(console.out, entry);
    write_text(console.out, "\n");
  }
  if (effects) set_colours(console.out, 15, 0);
  std::fflush(console.out);
  return effects;
}

}  // namespace basz80
