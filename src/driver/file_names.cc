#include "driver/file_names.h"

namespace basz80 {

std::optional<std::string> name_problem(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return "contiene un byte nullo";
#ifdef _WIN32
  for (char ch : name)
    if (static_cast<unsigned char>(ch) < 0x20 ||
        std::string_view("<>\"|?*").find(ch) != std::string_view::npos)
      return std::string("contiene il carattere \"") + ch + "\", che Windows non ammette nei nomi";
#endif
  return std::nullopt;
}

}  // namespace basz80
