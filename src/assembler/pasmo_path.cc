#include "assembler/pasmo_path.h"

#include <string_view>

#include "assembler/process.h"
#include "text/failure.h"
#include "text/native_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace basz80 {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr char kPathSeparator = ';';
constexpr const char* kPasmoFile = "pasmo.exe";
constexpr const char* kMissingPasmo =
    "non trovo l'assemblatore pasmo, che serve per scrivere il file da caricare sulla scheda: "
    "rimetti pasmo.exe (è nello zip di basz80) nella cartella di basz80.exe, "
    "oppure scrivi il suo percorso nella variabile d'ambiente BASZ80_PASMO";
#else
constexpr char kPathSeparator = ':';
constexpr const char* kPasmoFile = "pasmo";
constexpr const char* kMissingPasmo =
    "non trovo l'assemblatore pasmo, che serve per scrivere il file da caricare sulla scheda: "
    "installalo con \"sudo apt-get install pasmo\" (il pacchetto Debian pasmo), "
    "oppure scrivi il suo percorso nella variabile d'ambiente BASZ80_PASMO";
#endif

// The folder of the running program, where the Windows zip puts pasmo.exe beside it.
std::string running_program_folder() {
#ifdef _WIN32
  std::wstring name(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return "";
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(name.size() * 2);
  }
  return text_of(fs::path(name).parent_path());
#else
  return "";  // on Linux pasmo is a package of the system, found through PATH
#endif
}

}  // namespace

AssemblerSettings AssemblerSettings::from_environment() {
  AssemblerSettings settings;
  settings.pasmo_variable = environment_variable("BASZ80_PASMO");
  settings.path_variable = environment_variable("PATH");
  settings.program_folder = running_program_folder();
  return settings;
}

fs::path find_assembler(const AssemblerSettings& settings) {
  if (!settings.program_folder.empty()) {
    const fs::path beside = path_of(settings.program_folder) / kPasmoFile;
    if (is_executable_file(beside)) return beside;
  }
  if (!settings.pasmo_variable.empty()) {
    if (is_executable_file(path_of(settings.pasmo_variable))) return path_of(settings.pasmo_variable);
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
      const fs::path candidate = path_of(folder) / kPasmoFile;
      if (is_executable_file(candidate)) return candidate;
    }
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  throw CompileError(std::string(kMissingPasmo) + (any_folder ? "" : " (la variabile PATH è vuota)"),
                     kNoLine);
}

}  // namespace basz80
