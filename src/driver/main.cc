// basz80: compiles NAME.bas into the Z80 assembly listing NAME.msa.
#include <cstdio>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/compile.h"
#include "driver/console.h"
#include "driver/platform.h"

namespace {

void print_error(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

}  // namespace

int main(int argc, char** argv) {
  using namespace basz80;
  prepare_console();
  const CommandLine command_line = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (!command_line.error.empty()) {
    print_error("basz80: errore: " + command_line.error);
    print_error(kUsageLine);
    return 1;
  }
  if (command_line.help) {
    std::fputs(kHelpText, stdout);
    return 0;
  }
  if (command_line.version) {
    std::puts("basz80 " BASZ80_VERSION);
    return 0;
  }

  Console console{stdin, stdout};
  std::string name = command_line.name_text;
  if (name.empty()) {
    show_banner(console);
    std::optional<std::string> typed = prompt_for_name(console);
    if (!typed) {
      print_error("basz80: errore: input terminato prima del nome del programma");
      return 1;
    }
    name = *typed;
  }
  const std::string base = base_name(name);
  if (base.empty()) show_keyword_summary(console);
  std::fflush(stdout);

  const CompileResult result = compile_file(base + ".bas", base + ".msa", command_line.options);
  for (const std::string& warning : result.warnings) print_error(warning);
  if (!result.ok) {
    print_error(result.message);
    return 1;
  }
  if (command_line.options.warnings_are_errors && !result.warnings.empty()) {
    print_error("basz80: errore: avvisi trattati come errori (-Werror)");
    return 1;
  }
  return 0;
}
