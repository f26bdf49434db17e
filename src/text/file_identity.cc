#include "text/file_identity.h"

#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "text/native_path.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <cwctype>
#else
#include <sys/stat.h>
#endif

namespace basz80 {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32

// The identity of a file on a disk; none for consoles, pipes and NUL, which have no
// file index to compare.
std::optional<FileIdentity> identity_of_handle(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) return std::nullopt;
  return FileIdentity{information.dwVolumeSerialNumber,
                      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

// A handle that only looks at the file: no access asked, every sharing allowed, so a
// file another program holds open can be looked at too; folders open with the backup
// flag. Links are followed.
HANDLE look_at(const std::string& path) {
  return CreateFileW(widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// NUL, CON, COM1, ... name a device in any folder and with any extension ("nul.txt").
bool is_reserved_name(const std::string& path) {
  if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("//./", 0) == 0) return true;
  const std::size_t separator = path.find_last_of("/\\:");
  return !reserved_device_name(path.substr(separator == std::string::npos ? 0 : separator + 1)).empty();
}

#else

std::optional<FileIdentity> identity_of_status(const struct stat& status) {
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The standard streams by their file names: devices wherever they lead, to a file too,
// since where they lead is the shell's choice and not a file the run names.
bool is_stream_name(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return false;
  const std::string text = text_of(absolute.lexically_normal());
  for (std::string_view name : {"/dev/stdin", "/dev/stdout", "/dev/stderr"})
    if (text == name) return true;
  for (std::string_view folder : {"/dev/fd/", "/proc/self/fd/"})
    if (text.size() > folder.size() && text.compare(0, folder.size(), folder) == 0) return true;
  return false;
}

#endif

// Where `path` leads, as a text to compare: absolute, links and dot segments resolved
// as far as the folders exist; on Windows, which folds case in names, in upper case.
fs::path::string_type place_of(const std::string& path) {
  fs::path::string_type place;
  try {
    std::error_code ec;
    fs::path absolute = fs::absolute(path_of(path), ec);
    if (ec) absolute = path_of(path);
    const fs::path resolved = fs::weakly_canonical(absolute, ec);
    place = ec ? absolute.lexically_normal().native() : resolved.native();
  } catch (const std::exception&) {
    place.assign(path.begin(), path.end());  // a name the system's encoding cannot hold
  }
#ifdef _WIN32
  for (wchar_t& ch : place) ch = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(ch)));
#endif
  return place;
}

// A file of the run, looked at once.
struct Looked {
  const NamedFile* file = nullptr;
  bool device = false;
  std::optional<FileIdentity> identity;
  fs::path::string_type place;
};

Looked look(const NamedFile& file) {
  Looked looked;
  looked.file = &file;
  looked.device = is_device(file.path);
  if (looked.device) return looked;
  looked.identity = identity_of(file.path);
  looked.place = place_of(file.path);
  return looked;
}

bool same_file(const Looked& a, const Looked& b) {
  if (a.device || b.device) return false;
  if (a.identity && b.identity) return *a.identity == *b.identity;
  return a.place == b.place;
}

}  // namespace

std::optional<FileIdentity> identity_of(const std::string& path) {
#ifdef _WIN32
  const HANDLE handle = look_at(path);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileIdentity> identity = identity_of_handle(handle);
  CloseHandle(handle);
  return identity;
#else
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return identity_of_status(status);
#endif
}

std::optional<FileIdentity> identity_of(std::FILE* stream) {
  if (stream == nullptr) return std::nullopt;
#ifdef _WIN32
  const int descriptor = _fileno(stream);
  if (descriptor < 0) return std::nullopt;
  const std::intptr_t handle = _get_osfhandle(descriptor);
  if (handle == -1 || handle == -2) return std::nullopt;  // -2: a standard stream with nothing behind it
  return identity_of_handle(reinterpret_cast<HANDLE>(handle));
#else
  const int descriptor = fileno(stream);
  if (descriptor < 0) return std::nullopt;
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return std::nullopt;
  return identity_of_status(status);
#endif
}

std::string reserved_device_name(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '\t')) stem.pop_back();
  std::string upper = stem;
  for (char& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  for (std::string_view reserved : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (upper == reserved) return stem;
  const bool numbered = upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
                        upper[3] >= '1' && upper[3] <= '9';
  return numbered ? stem : std::string();
}

bool is_device(const std::string& path) {
#ifdef _WIN32
  if (is_reserved_name(path)) return true;
  const HANDLE handle = look_at(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool device = GetFileType(handle) != FILE_TYPE_DISK;
  CloseHandle(handle);
  return device;
#else
  if (is_stream_name(path)) return true;
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
#endif
}

std::optional<FileClash> find_clash(const std::vector<NamedFile>& inputs,
                                    const std::vector<NamedFile>& outputs) {
  std::vector<Looked> read;
  for (const NamedFile& input : inputs) read.push_back(look(input));
  std::vector<Looked> written;
  for (const NamedFile& output : outputs) {
    Looked looked = look(output);
    for (const std::vector<Looked>* earlier : {&read, &written})
      for (const Looked& other : *earlier)
        if (same_file(looked, other)) return FileClash{output, *other.file};
    written.push_back(std::move(looked));
  }
  return std::nullopt;
}

}  // namespace basz80
