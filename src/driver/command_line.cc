#include "driver/command_line.h"

#include <string_view>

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
    "  --                  fine delle opzioni\n";

namespace {

struct Flag {
  std::string_view name;
  void (*apply)(CommandLine&);
};

constexpr Flag kFlags[] = {
    {"-h", [](CommandLine& c) { c.help = true; }},
    {"--help", [](CommandLine& c) { c.help = true; }},
    {"--version", [](CommandLine& c) { c.version = true; }},
    {"--syntax=classic", [](CommandLine& c) { c.options.syntax = Syntax::classic; }},
    {"--syntax=pasmo", [](CommandLine& c) { c.options.syntax = Syntax::pasmo; }},
    {"--annotate", [](CommandLine& c) { c.options.annotate = true; }},
    {"-W", [](CommandLine& c) { c.options.warnings = true; }},
    {"-Werror", [](CommandLine& c) { c.options.warnings = c.options.warnings_are_errors = true; }},
};

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine result;
  std::size_t i = 0;
  for (; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty() || argument[0] != '-') break;
    if (argument == "--") {
      ++i;
      break;
    }
    bool known = false;
    for (const Flag& flag : kFlags) {
      if (flag.name == argument) {
        flag.apply(result);
        known = true;
        break;
      }
    }
    if (!known) {
      result.error = "opzione sconosciuta \"" + argument + "\"";
      return result;
    }
  }
  std::string name;
  for (std::size_t k = i; k < arguments.size(); ++k) {
    if (k > i) name += ' ';
    name += arguments[k];
  }
  result.name_text = std::string(trim_left(name));
  return result;
}

}  // namespace basz80
