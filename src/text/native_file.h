// Files and the environment by UTF-8 names, as the program keeps them; the system takes
// them on POSIX as the same bytes, on Windows as UTF-16 through the wide API, whatever
// the ANSI code page. Paths: text/native_path.h. Both are in native_path.cc.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace basz80 {

/// std::fopen for a UTF-8 name (on Windows _wfopen); nullptr with errno set on failure.
std::FILE* open_file(const std::string& name, const char* mode);
/// std::remove for a UTF-8 name; 0 on success.
int remove_file(const std::string& name);

/// The value of an environment variable as UTF-8; empty when unset.
std::string environment_variable(const char* name);

#ifdef _WIN32
/// UTF-8 to UTF-16; a byte that is not UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view text);
/// UTF-16 to UTF-8.
std::string narrow(std::wstring_view text);
#endif

}  // namespace basz80
