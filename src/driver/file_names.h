// From the name the user typed to the source and listing files.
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

/// Resolves a typed name (already joined, not yet trimmed or folded): NAME.bas typed
/// in any case and existing is the source, with the listing NAME.msa; then NAME.bas as
/// typed; then the classic rule, the name folded to lower case. When no source exists,
/// `source` is the name as typed with ".bas", so that the message shows it.
FileNames resolve_file_names(std::string_view typed);

/// The path of the HEX, binary and map files without their extension: the listing's,
/// or the source's when the listing goes to a device or a pipe (-o /dev/stdout).
std::string output_base(const FileNames& files);

}  // namespace basz80
