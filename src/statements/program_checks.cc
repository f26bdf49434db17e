// What the checks note of the program as it goes, and the warnings that need all of it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "statements/check_support.h"
#include "statements/checks.h"
#include "statements/habit_checks.h"
#include "statements/mistake_checks.h"
#include "text/number.h"
#include "text/text.h"

namespace basz80 {

using namespace checks;

void note_declaration(Compilation& c, std::string_view name, bool by_declare) {
  if (!c.options.warnings) return;
  const bool comment = by_declare && check_glued_comment(c, name, Semicolon::changes_the_name);
  c.names.variables.emplace(name, c.line_number);
  if (c.facts.ram_bottom_line == 0 && !c.names.variable_without_rambottom) {
    c.names.variable_without_rambottom = true;
    warn(c, Kind::memory,
         "variabile " + quoted(name) + " all'indirizzo " +
             number_text(c.state.ram_bottom + static_cast<float>(c.variables.variable_count())) +
             ": manca rambottom, e le variabili finiscono sui primi byte della memoria, dove di solito c'è "
             "la ROM con il programma; scrivere in testa per esempio \"rambottom 32768\"");
  }
  if (comment || c.names.explained_line == c.line_number ||
      name.find_first_of(", ") == std::string_view::npos)
    return;
  if (by_declare && name.find('=') != std::string_view::npos) {
    warn(c, Kind::variable,
         "declare non dà un valore: dichiara una variabile di nome " + quoted(name) +
             "; scrivere \"declare " + std::string(trim(name.substr(0, name.find('=')))) +
             "\" e sotto l'assegnazione");
    return;
  }
  if (by_declare)
    warn(c, Kind::variable,
         "declare dichiara una sola variabile, di nome " + quoted(name) +
             ": scrivere una dichiarazione per riga");
  else
    warn(c, Kind::variable,
         "il nome " + quoted(name) +
             " contiene spazi o virgole: l'assegnazione crea una variabile con questo nome, che "
             "l'assemblatore non "
             "accetta; nei nomi solo lettere, cifre e _");
}

void note_constant(Compilation& c, std::string_view name, std::string_view value) {
  if (!c.options.warnings) return;
  name = trim(name);
  check_glued_comment(c, value, Semicolon::harmless);
  if (const std::string reading = named_like(name); !reading.empty())
    warn(c, Kind::register_name,
         "la costante " + quoted(name) + " ha il nome " + reading +
             ": un assemblatore può leggerla così (z80asm lo fa); sceglierne un altro",
         {Fix::Shape::rename, std::string(name), {}});
}

void note_label_definition(Compilation& c, std::string_view label) {
  if (!c.options.warnings) return;
  label = trim(label.substr(0, label.find(';')));
  WarningNames::Label& known = *c.names.labels.insert(label).first;
  if (known.defined_line != 0) {
    warn(c, Kind::structure,
         "l'etichetta " + quoted(label) + " è già definita alla riga " + std::to_string(known.defined_line) +
             ": l'assemblatore rifiuta la seconda; cambiare uno dei due nomi");
    return;
  }
  known.defined_line = kept_line(c.line_number);
  check_label_after_use(c, label);
  if (const std::string reading = named_like(label); !reading.empty())
    warn(c, Kind::register_name,
         "l'etichetta " + quoted(label) + " ha il nome " + reading +
             ": l'assemblatore la rifiuta; sceglierne un altro",
         {Fix::Shape::rename, std::string(label), {}});
}

void note_label_use(Compilation& c, std::string_view label) {
  if (!c.options.warnings || c.names.explained_line == c.line_number) return;
  label = trim(label.substr(0, label.find(';')));
  if (label.empty() || std::all_of(label.begin(), label.end(), is_digit)) return;
  WarningNames::Label& used = *c.names.labels.insert(label).first;
  if (used.uses == 0) used.first_use_line = kept_line(c.line_number);
  if (used.uses != UINT32_MAX) ++used.uses;
}

void note_main_statement(Compilation& c, bool ends_flow) {
  if (c.state.output_channel != Channel::listing) return;
  c.names.last_main_line = c.line_number;
  c.names.last_main_ends_flow = ends_flow;
}

void finish_warnings(Compilation& c) {
  if (!c.options.warnings) return;
  std::vector<Warning> found;
  auto add = [&](std::int64_t line, Kind kind, std::string message) {
    if (warns(c, kind)) found.push_back({line, kind, std::move(message), kind_code_differs(kind)});
  };
  for (const IfEntry& block : c.if_labels.entries)
    if (!block_close_told(c, block.line))
      add(block.line, Kind::structure, "blocco if non chiuso da endif alla fine del sorgente");
  for (const LoopEntry& loop : c.loops.entries)
    if (!block_close_told(c, loop.line))
      add(loop.line, Kind::structure, "ciclo for non chiuso da next alla fine del sorgente");
  c.names.labels.for_each([&](std::string_view label, const WarningNames::Label& known) {
    if (known.defined_line == 0 && known.uses > 0)
      add(known.first_use_line, Kind::symbol,
          "etichetta " + quoted(label) + " mai definita nel sorgente" +
              (known.uses > 1 ? " (usata " + std::to_string(known.uses) + " volte, la prima qui)" : ""));
  });
  for (const auto& [name, line] : c.names.variables) {
    const WarningNames::Label* label = c.names.labels.find(name);
    if (label != nullptr && label->defined_line != 0)
      add(line, Kind::register_name,
          "la variabile " + quoted(name) + " ha lo stesso nome di un'etichetta (riga " +
              std::to_string(label->defined_line) +
              "): l'assemblatore confonde i due; cambiare uno dei nomi");
  }
  const bool something_follows =
      !c.spool.empty() || c.state.wait_used || c.state.multiply_used || c.state.divide_used;
  if (c.names.last_main_line != 0 && !c.names.last_main_ends_flow && something_follows)
    add(c.names.last_main_line, Kind::structure,
        std::string("il programma principale finisce qui senza end né goto: la CPU prosegue nelle ") +
            (c.spool.empty() ? "routine di supporto" : "subroutine") +
            " come se fossero chiamate; aggiungere end");
  if (c.names.first_call_line != 0 && !c.state.start_seen && c.facts.ram_top_line == 0)
    add(c.names.first_call_line, Kind::memory,
        "gosub, wait, * e / usano lo stack, ma manca start: lo stack non viene mai impostato e "
        "all'accensione "
        "può stare ovunque; scrivere ramtop e start prima del programma");
  if (c.facts.ram_top_line != 0 && !c.state.start_seen)
    add(c.facts.ram_top_line, Kind::memory,
        "ramtop senza start: lo stack non viene mai impostato (è start che carica SP con ramtop)");
  std::stable_sort(found.begin(), found.end(),
                   [](const Warning& a, const Warning& b) { return a.line < b.line; });
  for (Warning& w : found) report_warning(c, std::move(w));
}

}  // namespace basz80
