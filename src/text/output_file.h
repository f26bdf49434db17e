// An output file that replaces its target whole or not at all: the bytes go to a
// temporary file in the target's folder, renamed over the target when the run commits
// it. A run killed by SIGINT, SIGTERM or SIGHUP removes its temporary files and leaves
// every target as it was.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace basz80 {

class OutputFile {
 public:
  /// Creates the temporary file beside `target`; when `target` is a symbolic link to
  /// a file, beside that file, which is the one replaced. A target that exists and is
  /// not a regular file (a device, a pipe) is written directly instead. Throws CompileError
  /// (no line) when the file cannot be created.
  explicit OutputFile(std::string target);
  /// Removes the temporary file unless it was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// The stream to write to.
  std::FILE* file() const { return file_; }
  /// The name of the target, as given.
  const std::string& target() const { return target_; }
  /// Closes the stream and renames the temporary file over the target. Throws
  /// CompileError (no line) when a write, the close or the rename fails; the temporary
  /// file is then removed and the target left as it was.
  void commit();
  /// Closes the stream and removes the temporary file; the target is left as it was.
  void discard();

 private:
  std::string target_;
  std::string replaced_;   // the file renamed over: the target, or where its link points
  std::string temporary_;  // empty when the target is written directly
  std::FILE* file_ = nullptr;
  int slot_ = -1;  // the entry in the registry of files a signal removes
};

/// Writes `bytes` as the whole of `target` through an OutputFile: the target is
/// replaced whole, or left as it was. Throws CompileError (no line) on a failure.
void write_whole_file(const std::string& target, std::string_view bytes);

/// The Italian text for an errno value, as the messages show it.
std::string describe_errno(int error);

}  // namespace basz80
