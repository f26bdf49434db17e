#include "assembler/pasmo_path.h"

#include <cstdlib>
#include <string_view>

#include "assembler/process.h"
#include "text/failure.h"

namespace basz80 {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr char kPathSeparator = ';';
constexpr const char* kPasmoFile = "pasmo.exe";
constexpr const char* kMissingPasmo =
    "non trovo l'assemblatore pasmo, che serve per scrivere il file da caricare sulla scheda: "
    "scarica pasmo.exe da https://pasmo.speccy.org/ e mettilo in una cartella del PATH, "
    "oppure scrivi il suo percorso nella variabile d'ambiente BASZ80_PASMO";
#else
constexpr char kPathSeparator = ':';
constexpr const char* kPasmoFile = "pasmo";
constexpr const char* kMissingPasmo =
    "non trovo l'assemblatore pasmo, che serve per scrivere il file da caricare sulla scheda: "
    "installalo con \"sudo apt-get install pasmo\" (il pacchetto Debian pasmo), "
    "oppure scrivi il suo percorso nella variabile d'ambiente BASZ80_PASMO";
#endif

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

AssemblerSettings AssemblerSettings::from_environment() {
  AssemblerSettings settings;
  settings.pasmo_variable = environment("BASZ80_PASMO");
  settings.path_variable = environment("PATH");
  return settings;
}

fs::path find_assembler(const AssemblerSettings& settings) {
  if (!settings.pasmo_variable.empty()) {
    if (is_executable_file(settings.pasmo_variable)) return settings.pasmo_variable;
    throw CompileError("la variabile d'ambiente BASZ80_PASMO indica \"" + settings.pasmo_variable +
                           "\", ma lì non c'è un programma che si possa avviare",
                       kNoLine);
  }
  std::string_view path = settings.path_variable;
  bool any_folder = false;
  while (true) {
    const std::size_t end = path.find(kPathSeparator);
    const std::string_view folder = path.substr(0, end);
    if (!folder.empty()) {
      any_folder = true;
      const fs::path candidate = fs::path(folder) / kPasmoFile;
      if (is_executable_file(candidate)) return candidate;
    }
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  throw CompileError(std::string(kMissingPasmo) + (any_folder ? "" : " (la variabile PATH è vuota)"),
                     kNoLine);
}

}  // namespace basz80
