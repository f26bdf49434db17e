// The child process of a build without processes (WebAssembly in a browser): pasmo is
// linked into the same module, its main renamed pasmo_main, and "running" it calls that
// with its standard error caught in memory and its standard output dropped. Any path
// whose file name is "pasmo" names it; its files are in the module's own file system.
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <system_error>

#include "assembler/process.h"
#include "text/failure.h"

// pasmo.cpp's main, renamed as it is compiled.
int pasmo_main(int argc, char** argv);

namespace basz80 {

namespace fs = std::filesystem;

namespace {

// Puts a stream's buffer back when the call ends, by any path.
class Redirect {
 public:
  Redirect(std::ostream& stream, std::streambuf* buffer) : stream_(stream), saved_(stream.rdbuf(buffer)) {}
  ~Redirect() { stream_.rdbuf(saved_); }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  std::ostream& stream_;
  std::streambuf* saved_;
};

// Takes every byte and keeps none: the null device of a linked child.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

namespace process_detail {

// The time limit has nothing to stop here: pasmo ends on any listing.
void run_child(const fs::path& program, const std::vector<std::string>& args, std::chrono::milliseconds,
               ProcessResult& result) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::ostringstream err;
  NullBuffer nothing;
  {
    const Redirect errors(std::cerr, err.rdbuf());
    const Redirect outputs(std::cout, &nothing);
    result.exit_code = pasmo_main(static_cast<int>(words.size()), argv.data());
  }
  result.started = true;
  keep_error_output(result, err.str());
}

}  // namespace process_detail

bool is_executable_file(const fs::path& path) { return path.filename() == "pasmo"; }

}  // namespace basz80
