#include "driver/file_names.h"

#include <filesystem>

#include "text/file_identity.h"
#include "text/native_path.h"
#include "text/text.h"

namespace basz80 {

namespace {

bool exists(const std::string& path, bool directory_counts) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path_of(path), ec);
  return std::filesystem::exists(status) && (directory_counts || !std::filesystem::is_directory(status));
}

bool ends_in_bas(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  for (char& ch : tail)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return tail == ".bas";
}

}  // namespace

std::optional<std::string> name_problem(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return "contiene un byte nullo";
#ifdef _WIN32
  for (char ch : name)
    if (static_cast<unsigned char>(ch) < 0x20 ||
        std::string_view("<>\"|?*").find(ch) != std::string_view::npos)
      return std::string("contiene il carattere \"") + ch + "\", che Windows non ammette nei nomi";
  // Windows opens a device for CON, NUL, COM1... in any folder: never a program's file.
  std::string_view rest = trim_left(trim_right(name));
  while (true) {
    const std::size_t separator = rest.find_first_of("/\\:");
    const std::string device = reserved_device_name(rest.substr(0, separator));
    if (!device.empty())
      return "\"" + device +
             "\" è il nome di un dispositivo di Windows (come CON, PRN, AUX, NUL, COM1, LPT1), "
             "non di un file: scegli un altro nome";
    if (separator == std::string_view::npos) break;
    rest.remove_prefix(separator + 1);
  }
#endif
  return std::nullopt;
}

FileNames resolve_file_names(std::string_view typed_name) {
  const std::string typed(trim_left(trim_right(typed_name)));
  if (ends_in_bas(typed) && exists(typed, false)) return {typed, typed.substr(0, typed.size() - 4) + ".msa"};
#ifndef _WIN32
  // Windows folds case itself: there the classic rule below finds the file too, and
  // names the listing in lower case as the classic compiler did.
  if (exists(typed + ".bas", true)) return {typed + ".bas", typed + ".msa"};
#endif
  std::string folded = typed;
  fold_case(folded);
  if (exists(folded + ".bas", true)) return {folded + ".bas", folded + ".msa"};
  return {ends_in_bas(typed) ? typed : typed + ".bas", folded + ".msa"};
}

std::string output_base(const FileNames& files) {
  if (is_device(files.listing)) {
    if (ends_in_bas(files.source)) return files.source.substr(0, files.source.size() - 4);
    return text_of(path_of(files.source).replace_extension());
  }
  return text_of(path_of(files.listing).replace_extension());
}

}  // namespace basz80
