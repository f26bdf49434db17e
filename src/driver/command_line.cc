#include "driver/command_line.h"

#include "text/text.h"

namespace basz80 {

const char* const kUsageLine = "uso: basz80 [opzioni] [--] NOME";

const char* const kHelpText =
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
    "  -W                  avvisi su standard error\n"
    "  -Werror             come -W, e un avviso fa terminare con stato 1\n"
    "  -o FILE             scrive il listato in FILE invece che in NOME.msa\n"
    "  --                  fine delle opzioni\n";

namespace {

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
    {"--syntax", true, syntax},
    {"--annotate", false,
     [](CommandLine& c, std::string_view) { return (c.options.annotate = true, std::string()); }},
    {"-W", false,
     [](CommandLine& c, std::string_view) { return (c.options.warnings = true, std::string()); }},
    {"-Werror", false,
     [](CommandLine& c, std::string_view) {
       c.options.warnings = c.options.warnings_are_errors = true;
       return std::string();
     }},
    {"-o", true, listing_file},
};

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
  if (!row->takes_value && has_value) return "l'opzione \"" + std::string(name) + "\" non vuole un valore";
  if (row->takes_value && !has_value) {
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
  return result;
}

}  // namespace basz80
