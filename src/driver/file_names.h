// What a typed name may hold.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace basz80 {

/// The files of one run.
struct FileNames {
  std::string source;   ///< the file to read
  std::string listing;  ///< the file to write
};

/// Why `name` cannot name a file (a NUL byte, or on Windows a byte that its file
/// systems refuse), or nullopt when it can.
std::optional<std::string> name_problem(std::string_view name);

}  // namespace basz80
