// Whether two names lead to one file: a file's identity as the system keeps it, and the
// check that no file a run writes is a file it reads or another file it writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace basz80 {

/// What tells a file from every other file on the machine while it exists: on POSIX the
/// device and the inode, on Windows the volume serial number and the 64-bit file index
/// (unique on NTFS; not guaranteed on ReFS, whose ids are 128 bits).
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// The identity of the file `path` names, symbolic links followed; nullopt when there
/// is no such file or it cannot be looked at.
std::optional<FileIdentity> identity_of(const std::string& path);
/// The identity of the file behind an open stream; nullopt when it cannot be looked at
/// (on Windows also for a console, a pipe or NUL).
std::optional<FileIdentity> identity_of(std::FILE* stream);

/// True when `path` names a device and not a file: one that exists and is neither a
/// regular file nor a folder (/dev/null, a terminal, a pipe), a name of the standard
/// streams (/dev/stdout, /dev/fd/2) wherever they lead, and on Windows NUL, CON and the
/// other reserved names in any folder and with any extension, and \\.\ names.
bool is_device(const std::string& path);

/// The device that a name in a folder stands for on Windows, whatever the system:
/// `name` without its extension and trailing blanks when that is CON, PRN, AUX, NUL,
/// CONIN$, CONOUT$, COM1 to COM9 or LPT1 to LPT9 in any case ("Con.bas" gives "Con");
/// empty otherwise.
std::string reserved_device_name(std::string_view name);

/// A file a run reads or writes, with the role the messages name it by ("sorgente",
/// "scenario", "listato", "HEX", "binario", "mappa", "VCD", "SVG").
struct NamedFile {
  std::string role;
  std::string path;
};

/// An output that would overwrite an input or be written twice.
struct FileClash {
  NamedFile output;
  NamedFile other;  ///< the input, or the earlier output
};

/// The first output, in order, that is the same file as one of `inputs` or as an
/// earlier output: by identity when both exist, else by the absolute path with links and
/// dot segments resolved (case folded on Windows), so two outputs not yet written under
/// one name clash too. Devices never clash. nullopt when every output is a file of its own.
std::optional<FileClash> find_clash(const std::vector<NamedFile>& inputs,
                                    const std::vector<NamedFile>& outputs);

}  // namespace basz80
