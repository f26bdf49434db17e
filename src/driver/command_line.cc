#include "driver/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "core/diagnostics.h"
#include "text/number_reader.h"
#include "text/text.h"

namespace basz80 {

const char* const kUsageLine = "uso: basz80 [opzioni] [--] NOME";

namespace {

// --help before and after the list of warning kinds, which comes from their table.
constexpr const char* kHelpHead =
    "uso: basz80 [opzioni] [--] NOME\n"
    "Compila NOME.bas (Integer BASIC per Z80) nel listato assembler NOME.msa.\n"
    "Senza NOME il nome viene chiesto sulla console.\n"
    "\n"
    "Opzioni:\n"
    "  -h, --help          mostra questo aiuto ed esce\n"
    "  --version           mostra la versione ed esce\n"
    "  --syntax=classic    listato nella sintassi classica (predefinita)\n"
    "  --syntax=pasmo      listato accettato da pasmo e z80asm\n"
    "  --annotate          ogni riga del sorgente come commento prima del suo codice\n"
    "  -o FILE             scrive il listato in FILE invece che in NOME.msa\n"
    "  --                  fine delle opzioni\n"
    "\n"
    "Avvisi (attivi senza bisogno di opzioni, su standard error):\n"
    "  -w                  nessun avviso\n"
    "  -Wno-NOME           nessun avviso del tipo NOME\n"
    "  -Werror             un avviso fa terminare con stato 1, a listato completo\n"
    "  -Werror=NOME        gli avvisi del tipo NOME sono errori\n"
    "  -Wno-error=NOME     verso la scheda gli avvisi del tipo NOME restano avvisi\n"
    "  -W                  accettata, non cambia nulla\n"
    "  Con --hex, --bin, --map e --run gli avvisi dei tipi segnati con * sono errori:\n"
    "  il codice non farebbe quello che dice la riga.\n"
    "  I tipi, con un esempio:\n";
constexpr const char* kHelpTail =
    "\n"
    "Dal listato alla scheda (con l'assemblatore pasmo):\n"
    "  --hex               scrive NOME.hex (Intel HEX)\n"
    "  --bin               scrive NOME.bin (immagine binaria)\n"
    "  --map               scrive NOME.map (gli indirizzi di ogni riga BASIC)\n"
    "  --org INDIRIZZO     primo indirizzo del programma (32768, &h8000, 8000h, 0x8000)\n"
    "  --board SCHEDA      clock, memoria, porte e monitor della scheda (da sola le elenca)\n"
    "  --upload PORTA      manda il programma al monitor sulla linea seriale, poi fa da\n"
    "                      console seriale (Ctrl-] per uscire)\n"
    "\n"
    "Provare senza la scheda:\n"
    "  --run               esegue il programma su una scheda Z80 simulata\n"
    "  --clock MHZ         frequenza del clock (predefinita 4)\n"
    "  --time SECONDI      tempo simulato massimo (predefinito 10)\n"
    "  --in PORTA=VALORE   valore fisso di una porta d'ingresso (le altre leggono 0)\n"
    "  --input FILE        valori delle porte d'ingresso nel tempo, una riga per cambio:\n"
    "                      tempo porta valore (0, 250ms, 1.5s, 20us; un numero solo è in secondi)\n"
    "  --changes           mostra solo le uscite che cambiano il valore della porta\n"
    "  --csv               le uscite come CSV (tstates,seconds,port,value)\n"
    "  --vcd FILE          forme d'onda per GTKWave\n"
    "  --svg FILE          diagramma dei tempi da aprire nel browser\n"
    "  --realtime          alla velocità vera, con i LED ridisegnati sul terminale\n"
    "  --keep-going        non si ferma al primo errore\n"
    "  --serial FILE       testo che riceve la seriale della scheda nel tempo (tempo testo)\n"
    "\n"
    "Negli editor:\n"
    "  --lsp               server del linguaggio (LSP) su standard input e output: gli avvisi\n"
    "                      mentre si scrive, le correzioni proposte, definizioni e riferimenti\n"
    "\n"
    "Passo passo sulla scheda simulata:\n"
    "  --debug             esegue il programma riga per riga, con i comandi dati al prompt\n"
    "                      (o letti da standard input); \"aiuto\" li elenca\n"
    "  --trace[=FILE]      esegue il programma e scrive ogni riga BASIC eseguita, con il tempo\n"
    "                      e le variabili cambiate (su standard output o in FILE)\n"
    "  --trace-limit N     al massimo N righe di traccia (predefinito 10000)\n"
    "  --dap               il Debug Adapter Protocol su standard input e output, per gli editor\n"
    "  --sld FILE          i dati di debug per DeZog (formato SLD di sjasmplus)\n";

}  // namespace

std::string help_text() {
  std::string text = kHelpHead;
  for (const WarningKindInfo& info : kWarningKinds) {
    std::string row = (info.code_differs ? "  * " : "    ") + std::string(info.name);
    row.resize(std::max<std::size_t>(row.size() + 1, 22), ' ');
    text += row + std::string(info.example) + "\n";
  }
  return text + kHelpTail;
}

std::string board_list_text() {
  std::string text = "Schede (--board NOME):\n";
  for (const profiles::BoardProfile& profile : profiles::all_profiles()) {
    std::string row = "  " + std::string(profile.name);
    row.resize(std::max<std::size_t>(row.size() + 1, 14), ' ');
    text += row + std::string(profile.description) + ", " + profiles::clock_text(profile.clock_hz) + "\n";
  }
  return text;
}

namespace {

std::string board(CommandLine& c, std::string_view value) {
  if (value.empty()) return (c.list_boards = true, std::string());
  c.tools.board = profiles::find_profile(value);
  if (c.tools.board != nullptr) return "";
  std::string names;
  for (const profiles::BoardProfile& profile : profiles::all_profiles()) {
    if (!names.empty()) names += ", ";
    names += profile.name;
  }
  return "scheda \"" + std::string(value) + "\" sconosciuta per --board (le schede sono " + names + ")";
}

std::string syntax(CommandLine& c, std::string_view value) {
  if (value == "classic") {
    c.options.syntax = Syntax::classic;
  } else if (value == "pasmo") {
    c.options.syntax = Syntax::pasmo;
  } else {
    return "valore \"" + std::string(value) + "\" non valido per --syntax (si usa classic o pasmo)";
  }
  return "";
}

// Adds the kind named `value` to `kinds`; an error text naming `option` when there is none.
std::string add_kind(std::uint32_t& kinds, std::string_view value, const char* option) {
  const std::optional<WarningKind> kind = warning_kind_named(value);
  if (!kind) {
    std::string names;
    for (const WarningKindInfo& info : kWarningKinds) {
      if (!names.empty()) names += ", ";
      names += info.name;
    }
    return "tipo di avviso \"" + std::string(value) + "\" sconosciuto per " + option + " (i tipi sono " +
           names + ")";
  }
  kinds |= kind_bit(*kind);
  return "";
}

std::string silence(CommandLine& c, std::string_view value) {
  return add_kind(c.options.silenced, value, "-Wno-");
}

std::string origin(CommandLine& c, std::string_view value) {
  std::uint32_t address = 0;
  if (!parse_address(std::string(value), address))
    return "indirizzo \"" + std::string(value) +
           "\" non valido per --org (da 0 a 65535: 32768, &h8000, 8000h o 0x8000)";
  c.tools.origin = address;
  c.tools.origin_text = std::string(value);
  return "";
}

// A positive number, as --clock and --time take it.
std::string positive(std::string_view value, const char* option, double& out) {
  const std::string text(value);
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !(number > 0) || number > 1e6)
    return "valore \"" + text + "\" non valido per " + option + " (un numero maggiore di 0, come 4 o 2.5)";
  out = number;
  return "";
}

std::string file_value(std::string& out, std::string_view value, const char* option) {
  if (value.empty()) return std::string("il nome del file dopo ") + option + " è vuoto";
  out = std::string(value);
  return "";
}

std::string trace(CommandLine& c, std::string_view value) {
  c.tools.trace = true;
  c.tools.trace_file = std::string(value);
  return "";
}

std::string trace_limit(CommandLine& c, std::string_view value) {
  const std::optional<std::int64_t> n = read_integer(value, Spelling::decimal, 1, 1'000'000'000);
  if (!n)
    return "valore \"" + std::string(value) + "\" non valido per --trace-limit (un numero da 1 a 1000000000)";
  c.tools.trace_limit = *n;
  return "";
}

std::string set_flag(bool& flag) {
  flag = true;
  return "";
}

std::string listing_file(CommandLine& c, std::string_view value) {
  if (value.empty()) return "il nome del file dopo -o è vuoto";
  c.listing_name = std::string(value);
  return "";
}

// The rows are data: an option with a value is one more row with takes_value set.
constexpr OptionRow kOptions[] = {
    {"-h", false, [](CommandLine& c, std::string_view) { return (c.help = true, std::string()); }},
    {"--help", false, [](CommandLine& c, std::string_view) { return (c.help = true, std::string()); }},
    {"--version", false, [](CommandLine& c, std::string_view) { return (c.version = true, std::string()); }},
    {"--syntax", true,
     [](CommandLine& c, std::string_view value) { return (c.syntax_given = true, syntax(c, value)); }},
    {"--annotate", false,
     [](CommandLine& c, std::string_view) { return (c.options.annotate = true, std::string()); }},
    {"-W", false,
     [](CommandLine& c, std::string_view) { return (c.options.warnings = true, std::string()); }},
    {"-w", false,
     [](CommandLine& c, std::string_view) { return (c.options.warnings = false, std::string()); }},
    {"-Wno-", true, silence},
    {"-Werror=", true,
     [](CommandLine& c, std::string_view v) { return add_kind(c.options.error_kinds, v, "-Werror="); }},
    {"-Wno-error=", true,
     [](CommandLine& c, std::string_view v) {
       return add_kind(c.options.board_warning_kinds, v, "-Wno-error=");
     }},
    {"-Werror", false,
     [](CommandLine& c, std::string_view) {
       c.options.warnings = c.options.warnings_are_errors = true;
       return std::string();
     }},
    {"-o", true, listing_file},
    {"--hex", false, [](CommandLine& c, std::string_view) { return set_flag(c.tools.hex); }},
    {"--bin", false, [](CommandLine& c, std::string_view) { return set_flag(c.tools.bin); }},
    {"--map", false, [](CommandLine& c, std::string_view) { return set_flag(c.tools.map); }},
    {"--org", true, origin},
    {"--run", false, [](CommandLine& c, std::string_view) { return set_flag(c.tools.run); }},
    {"--board", true, board},
    {"--upload", true,
     [](CommandLine& c, std::string_view v) { return file_value(c.tools.upload_port, v, "--upload"); }},
    {"--clock", true,
     [](CommandLine& c, std::string_view v) {
       c.tools.clock_given = true;
       return positive(v, "--clock", c.tools.clock_mhz);
     }},
    {"--time", true,
     [](CommandLine& c, std::string_view v) {
       c.tools.time_given = true;
       return positive(v, "--time", c.tools.time_seconds);
     }},
    {"--in", true,
     [](CommandLine& c, std::string_view v) { return (c.tools.port_values.emplace_back(v), std::string()); }},
    {"--input", true,
     [](CommandLine& c, std::string_view v) { return file_value(c.tools.scenario, v, "--input"); }},
    {"--vcd", true, [](CommandLine& c, std::string_view v) { return file_value(c.tools.vcd, v, "--vcd"); }},
    {"--svg", true, [](CommandLine& c, std::string_view v) { return file_value(c.tools.svg, v, "--svg"); }},
    {"--changes", false, [](CommandLine& c, std::string_view) { return set_flag(c.tools.changes); }},
    {"--csv", false, [](CommandLine& c, std::string_view) { return set_flag(c.tools.csv); }},
    {"--realtime", false, [](CommandLine& c, std::string_view) { return set_flag(c.tools.realtime); }},
    {"--keep-going", false, [](CommandLine& c, std::string_view) { return set_flag(c.tools.keep_going); }},
    {"--serial", true,
     [](CommandLine& c, std::string_view v) { return file_value(c.tools.serial, v, "--serial"); }},
    {"--lsp", false, [](CommandLine& c, std::string_view) { return set_flag(c.lsp); }},
    {"--debug", false, [](CommandLine& c, std::string_view) { return set_flag(c.tools.debug); }},
    {"--trace", false, trace, true},
    {"--trace-limit", true, trace_limit},
    {"--dap", false, [](CommandLine& c, std::string_view) { return set_flag(c.tools.dap); }},
    {"--sld", true, [](CommandLine& c, std::string_view v) { return file_value(c.tools.sld, v, "--sld"); }},
};

// "--board rc2014-scm o --board z80-mbc2": the profiles that have what `has` asks for.
std::string boards_with(bool (*has)(const profiles::BoardProfile&)) {
  std::vector<std::string> names;
  for (const profiles::BoardProfile& profile : profiles::all_profiles())
    if (has(profile)) names.push_back("--board " + std::string(profile.name));
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " o " : ", ") + names[i];
  return text;
}

// The options that only mean something together with others; "" when they fit.
std::string check_combination(CommandLine& c) {
  ToolchainOptions& t = c.tools;
  if (c.list_boards) return "";
  if (!t.upload_port.empty()) {
    if (t.profile().loader.kind == profiles::LoaderKind::none)
      return "--upload vuole una scheda con un monitor che carica i programmi: " +
             boards_with(
                 [](const profiles::BoardProfile& b) { return b.loader.kind != profiles::LoaderKind::none; });
    if (t.run)
      return "--upload e --run non vanno insieme: il programma va sulla scheda vera o su quella simulata";
    t.hex = true;
  }
  if (!t.serial.empty() && !t.profile().serial_chip)
    return "--serial vuole una scheda con la porta seriale simulata: " +
           boards_with([](const profiles::BoardProfile& b) { return b.serial_chip.has_value(); });
  if (!t.serial.empty() && !t.run) return "--serial vale solo con --run";
  const bool run_only = t.clock_mhz != 4.0 || (t.time_seconds != 10.0 && t.upload_port.empty()) ||
                        !t.port_values.empty() || !t.scenario.empty() || !t.vcd.empty() || !t.svg.empty() ||
                        t.changes || t.csv || t.realtime || t.keep_going;
  if (run_only && !t.on_board())
    return "--clock, --time, --in, --input, --vcd, --svg, --changes, --csv, --realtime e --keep-going "
           "valgono "
           "solo con --run";
  if (t.board != nullptr) {
    c.options.end_instruction = t.board->end_instruction;
    if (!t.clock_given) t.clock_mhz = static_cast<double>(t.board->clock_hz) / 1e6;
    if (!t.origin) t.origin = t.board->load_address;
  }
  const int modes = int{t.run} + int{t.debug} + int{t.dap} + int{t.trace};
  if (modes > 1) return "--run, --debug, --dap e --trace non vanno insieme: scegline uno";
  if ((t.debug || t.dap || t.trace) &&
      (!t.vcd.empty() || !t.svg.empty() || t.changes || t.csv || t.realtime || t.keep_going))
    return "--vcd, --svg, --changes, --csv, --realtime e --keep-going valgono solo con --run";
  if (t.trace_limit != 10'000 && !t.trace) return "--trace-limit vale solo con --trace";
  if ((t.debug || t.dap || t.trace || !t.sld.empty()) && !has_board())
    return "questa versione di basz80 non ha la scheda simulata: --debug, --dap, --trace e --sld non sono "
           "disponibili";
  if (t.csv && t.realtime) return "--csv e --realtime non vanno insieme: scegline uno";
  if (t.run && !has_board())
    return "questa versione di basz80 non ha la scheda simulata: --run non è disponibile";
  if (c.lsp && (t.assembles() || !c.listing_name.empty() || !c.name_text.empty()))
    return "--lsp non vuole un programma né le opzioni del listato: l'editor manda i sorgenti";
  if (t.origin && !t.assembles()) c.options.origin = t.origin;
  if (!t.assembles()) return "";
  if (c.syntax_given && c.options.syntax == Syntax::classic)
    return "--syntax=classic non va con --hex, --bin, --map o --run: l'assemblatore pasmo vuole il listato "
           "nella sua sintassi";
  c.options.syntax = Syntax::pasmo;
  c.options.keep_program = true;
  c.options.to_board = true;
  c.options.origin = t.origin.value_or(0);
  return "";
}

const OptionRow* find_option(std::string_view name) {
  for (const OptionRow& row : kOptions)
    if (row.name == name) return &row;
  return nullptr;
}

// Applies the option `argument`, taking its value from the next argument when it
// needs one; returns an error text, or "".
std::string apply_option(CommandLine& c, const std::vector<std::string>& arguments, std::size_t& i) {
  const std::string_view argument = arguments[i];
  std::string_view name = argument;
  std::string_view value;
  bool has_value = false;
  const OptionRow* row = find_option(name);
  if (row == nullptr && argument.starts_with("--") && argument.find('=') != std::string_view::npos) {
    name = argument.substr(0, argument.find('='));
    value = argument.substr(name.size() + 1);
    has_value = true;
    row = find_option(name);
  }
  if (row == nullptr && !argument.starts_with("--")) {
    // A one-dash option with a value may have it joined: -oFILE (and so -Wno-NAME for
    // a row named "-Wno-"). The longest such name that starts the argument counts.
    for (const OptionRow& candidate : kOptions) {
      if (!candidate.takes_value || candidate.name.starts_with("--") ||
          !argument.starts_with(candidate.name) || argument.size() == candidate.name.size() ||
          (row != nullptr && row->name.size() >= candidate.name.size()))
        continue;
      row = &candidate;
    }
    if (row != nullptr) {
      name = row->name;
      value = argument.substr(name.size());
      has_value = true;
    }
  }
  if (row == nullptr) return "opzione sconosciuta \"" + std::string(argument) + "\"";
  if (!row->takes_value && has_value && !row->value_optional)
    return "l'opzione \"" + std::string(name) + "\" non vuole un valore";
  if (row->takes_value && !has_value) {
    // --board alone lists the boards.
    if (i + 1 >= arguments.size() && name == "--board") return row->apply(c, "");
    if (i + 1 >= arguments.size()) return "manca il valore dell'opzione \"" + std::string(name) + "\"";
    value = arguments[++i];
  }
  return row->apply(c, value);
}

}  // namespace

std::span<const OptionRow> option_table() { return kOptions; }

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine result;
  std::vector<std::string_view> words;
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_end || argument.empty() || argument[0] != '-') {
      words.push_back(argument);
    } else if (argument == "--") {
      options_end = true;
    } else if (std::string error = apply_option(result, arguments, i); !error.empty()) {
      result.error = std::move(error);
      return result;
    }
  }
  std::string name;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (k > 0) name += ' ';
    name += words[k];
  }
  result.name_text = std::string(trim_left(name));
  if (!result.help && !result.version) result.error = check_combination(result);
  return result;
}

}  // namespace basz80
