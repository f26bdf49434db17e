#include "text/native_path.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace basz80 {

#ifdef _WIN32

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::filesystem::path path_of(std::string_view name) { return std::filesystem::path(widen(name)); }

std::string text_of(const std::filesystem::path& path) { return narrow(path.native()); }

std::FILE* open_file(const std::string& name, const char* mode) {
  return _wfopen(widen(name).c_str(), widen(mode).c_str());
}

int remove_file(const std::string& name) { return _wremove(widen(name).c_str()); }

std::string environment_variable(const char* name) {
  const wchar_t* value = _wgetenv(widen(name).c_str());
  return value ? narrow(value) : std::string();
}

#else

std::filesystem::path path_of(std::string_view name) { return std::filesystem::path(name); }

std::string text_of(const std::filesystem::path& path) { return path.native(); }

std::FILE* open_file(const std::string& name, const char* mode) { return std::fopen(name.c_str(), mode); }

int remove_file(const std::string& name) { return std::remove(name.c_str()); }

std::string environment_variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : std::string();
}

#endif

}  // namespace basz80
