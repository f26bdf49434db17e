#include "text/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "text/failure.h"
#include "text/file_identity.h"
#include "text/interrupts.h"
#include "text/native_path.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdint>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace basz80 {

namespace {

[[noreturn]] void fail_file(const std::string& what, const std::string& name, int error) {
  throw CompileError(what + " \"" + name + "\": " + describe_errno(error), kNoLine);
}

// Creates a new file named after `pattern`, whose last six characters are XXXXXX and
// are replaced; nullptr with errno set when it cannot.
std::FILE* create_unique(std::string& pattern, const std::string& target) {
#ifdef _WIN32
  (void)target;
  // The six characters from the process id, the time and the attempt: _mktemp_s would
  // look for existing names in the ANSI code page, which a UTF-8 folder name defeats.
  const std::uint64_t seed = (std::uint64_t{GetCurrentProcessId()} << 32) ^ GetTickCount64();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = pattern;
    std::uint64_t value = seed + static_cast<std::uint64_t>(attempt) * 7919;
    for (std::size_t i = name.size() - 6; i < name.size(); ++i, value /= 36)
      name[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36];
    // Created only when new: msvcrt's fopen has no "x".
    const std::wstring wide = widen(name);
    const int fd = _wopen(wide.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno != EEXIST) return nullptr;
      continue;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
      const int error = errno;
      _close(fd);
      _wremove(wide.c_str());
      errno = error;
      return nullptr;
    }
    pattern = name;
    return file;
  }
  return nullptr;
#else
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  // The listing gets the mode a new file would get, or the one of the file it replaces.
  struct stat existing {};
  mode_t mode;
  if (stat(target.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    const int error = errno;
    close(fd);
    unlink(pattern.c_str());
    errno = error;
  }
  return file;
#endif
}

}  // namespace

std::string describe_errno(int error) {
  switch (error) {
    case ENOENT: return "file inesistente";
    case ENOTDIR: return "cartella inesistente";
    case EACCES:
    case EPERM: return "accesso negato";
    case EISDIR: return "è una cartella";
    case ENAMETOOLONG: return "nome troppo lungo";
    case EINVAL: return "nome non valido";
    case EMFILE:
    case ENFILE: return "troppi file aperti";
    case ENOSPC: return "disco pieno";
#ifdef EDQUOT
    case EDQUOT: return "spazio disponibile esaurito";
#endif
    case EFBIG: return "file troppo grande";
    case EROFS: return "file system in sola lettura";
    case EIO: return "errore del dispositivo";
    case EBUSY: return "file in uso";
    case EBADF: return "file chiuso";
    case ENOMEM: return "memoria insufficiente";
    default: return std::string("errore di sistema (") + std::strerror(error) + ")";
  }
}

OutputFile::OutputFile(std::string target) : target_(std::move(target)) {
  std::error_code ec;
  const std::filesystem::file_status existing = std::filesystem::status(path_of(target_), ec);
  if (std::filesystem::is_directory(existing)) fail_file("impossibile creare", target_, EISDIR);
  if (is_device(target_)) {
    file_ = open_file(target_, "wb");  // a device or a pipe: no temporary file
    if (file_ == nullptr) fail_file("impossibile creare", target_, errno);
    return;
  }
  std::filesystem::path path = path_of(target_);
  if (!path.has_filename()) fail_file("impossibile creare", target_, EISDIR);
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
    // The file the link points to is replaced, and the link kept; a dangling link is
    // replaced itself.
    std::filesystem::path linked = std::filesystem::canonical(path, ec);
    if (!ec) path = std::move(linked);
  }
  replaced_ = text_of(path);
  std::string pattern = text_of(path.parent_path() / path_of("." + text_of(path.filename()) + ".XXXXXX"));
  {
    // A signal between the file's creation and its registration would leave it behind.
    const DeferredInterrupts creating;
    file_ = create_unique(pattern, replaced_);
    if (file_ == nullptr) fail_file("impossibile creare", target_, errno == ENOENT ? ENOTDIR : errno);
    temporary_ = std::move(pattern);
    slot_ = register_temporary(temporary_);
  }
  end_if_interrupted();
}

OutputFile::~OutputFile() {
  if (file_ != nullptr) discard();
}

void OutputFile::discard() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) remove_file(temporary_);
  release_temporary(slot_);
}

void OutputFile::commit() {
  std::FILE* file = std::exchange(file_, nullptr);
  const bool written = std::fflush(file) == 0 && std::ferror(file) == 0;
  int error = errno;
  const bool closed = std::fclose(file) == 0;
  if (written && !closed) error = errno;
  if (!written || !closed) {
    if (!temporary_.empty()) remove_file(temporary_);
    release_temporary(slot_);
    fail_file("errore di scrittura su", target_, error);
  }
  if (temporary_.empty()) return;
  std::error_code ec;
  std::filesystem::rename(path_of(temporary_), path_of(replaced_), ec);
  if (ec) {
    remove_file(temporary_);
    release_temporary(slot_);
    fail_file("impossibile sostituire", target_, ec.value());
  }
  release_temporary(slot_);
}

void write_whole_file(const std::string& target, std::string_view bytes) {
  OutputFile out(target);
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.file()) != bytes.size()) {
    const int error = errno;
    out.discard();
    throw CompileError("impossibile scrivere \"" + target + "\": " + describe_errno(error), kNoLine);
  }
  out.commit();
}

}  // namespace basz80
