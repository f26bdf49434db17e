// File names as the program keeps them, UTF-8 text, and as std::filesystem takes them:
// on POSIX the same bytes, on Windows UTF-16 (a narrow std::filesystem::path would be
// read in the ANSI code page). Every path made from a name goes through here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "text/native_file.h"

namespace basz80 {

/// The path that a UTF-8 name stands for.
std::filesystem::path path_of(std::string_view name);
/// A path as UTF-8 text.
std::string text_of(const std::filesystem::path& path);

}  // namespace basz80
