/*
 * Turns BASIC source or an assembly listing into the observed result of a run on the emulated Z80,
 * and checks that two assemblers agree on a listing. A BASIC run is compiled first and then takes
 * the same path as a plain listing: assembled, loaded, given its port bytes and run within a
 * T-state budget. One Outcome travels by value through these steps, and the first step that fails
 * fills its failure text and returns early. Comparing the assemblers takes another route, starting
 * both as child processes on files in a scratch directory.
 */
#include "harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "assembler/assembler.h"
#include "driver/compile.h"
#include "text/failure.h"

#ifndef BASZ80_E2E_PASMO
// An empty path means the build supplied no assembler; the code below turns that into a message
// naming the packages to install.
#define BASZ80_E2E_PASMO ""
#endif
#ifndef BASZ80_E2E_Z80ASM
#define BASZ80_E2E_Z80ASM ""
#endif

// Declared at global scope because it is the C library's variable; it hands this process's
// environment to the spawned assemblers.
extern char** environ;

namespace basz80::e2e {
namespace fs = std::filesystem;

namespace {

constexpr const char* missing_packages =
    "install the Debian packages pasmo z80asm libz80ex-dev (apt-get install pasmo z80asm libz80ex-dev)";

// A fresh directory per run, named after the running test so that a kept one is easy
// to find. BASZ80_E2E_KEEP=1 keeps it for a look at prog.msa and pasmo.log.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tag = "run";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
      tag = std::string(info->test_suite_name()) + "." + info->name();
    }
    // A parameterized test has slashes in its name, which would split the directory name into
    // nested paths: Examples/ExampleOnBoard becomes Examples_ExampleOnBoard.
    for (char& ch : tag) {
      if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.') ch = '_';
    }
    std::string pattern = (fs::temp_directory_path() / ("basz80-e2e-" + tag + "-XXXXXX")).string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer. On failure
    // path_ stays empty, which ok() reports and the destructor skips.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    const char* keep = std::getenv("BASZ80_E2E_KEEP");
    if (!path_.empty() && (keep == nullptr || std::strcmp(keep, "1") != 0)) {
      // The error_code overload keeps a failed removal from throwing out of the destructor.
      std::error_code ignored;
      fs::remove_all(path_, ignored);
    }
  }
  // A copy would delete the directory while the other object still uses it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool ok() const { return !path_.empty(); }
  fs::path operator/(const char* name) const { return path_ / name; }

 private:
  fs::path path_;
};

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs an assembler without a shell, its stdout and stderr going to `log`. Returns an
// empty string on success, otherwise what went wrong.
std::string run_assembler(const std::string& name, const std::string& program, std::vector<std::string> args,
                          const fs::path& log) {
  if (program.empty() || access(program.c_str(), X_OK) != 0) {
    return name +
           " was not found when the tests were configured (or is gone): " + std::string(missing_packages);
  }
  // These pointers refer to the strings in args, which is taken by value and so outlives the
  // spawn. The null pointer marks the end of the array.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Must follow the opening of the log on stdout: stderr is duplicated from whatever stdout is at
  // that moment.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int spawn_error = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawn_error != 0) {
    return "cannot start " + program + ": " + std::strerror(spawn_error) + "; " + missing_packages;
  }
  int status = 0;
  // A signal can interrupt the wait; only EINTR is retried.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::string("waitpid failed: ") + std::strerror(errno);
  }
  // The message prints the raw wait status, not the exit code: on Linux an exit with 1 shows as
  // 256.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return name + " rejected the listing (status " + std::to_string(status) + "):\n" + read_whole(log);
  }
  return {};
}

std::string assemble(const fs::path& source, const fs::path& binary, const fs::path& log) {
  return run_assembler("pasmo", BASZ80_E2E_PASMO, {BASZ80_E2E_PASMO, source.string(), binary.string()}, log);
}

// Assembles the listing the way --bin does: the compiler's own assembler step, which
// runs pasmo on it from address 0.
Outcome assemble_and_run(Outcome run, const RunSetup& setup) {
  Listing listing;
  listing.text = "              ORG 0\r\n" + run.listing;
  // One origin per line feed, the added ORG line included: a listing with three line feeds gets
  // four.
  for (char ch : listing.text)
    if (ch == '\n') listing.origins.emplace_back();
  AssemblerSettings settings;
  settings.pasmo_variable = BASZ80_E2E_PASMO;
  std::string image;
  try {
    // Thrown inside the try so that a missing pasmo reaches the caller as an ordinary failure
    // text.
    if (std::string(BASZ80_E2E_PASMO).empty()) throw CompileError(missing_packages, kNoLine);
    image = basz80::assemble(listing, ProgramFacts{}, Addresses::per_line, settings).image;
  } catch (const CompileError& error) {
    run.failure = std::string("the assembler step failed: ") + error.what();
    return run;
  }
  // Checked before loading, since the image has to fit in the machine's RAM.
  if (image.empty() || image.size() > Z80Machine::ram_size) {
    run.failure = "pasmo produced " + std::to_string(image.size()) + " bytes";
    return run;
  }
  Z80Machine machine;
  machine.load({reinterpret_cast<const std::uint8_t*>(image.data()), image.size()});
  machine.set_idle_input(setup.idle_input);
  for (const auto& [port, bytes] : setup.inputs) machine.feed(port, bytes);

  run.stop = machine.run(setup.max_tstates);
  run.tstates = machine.tstates();
  run.pc = machine.pc();
  run.sp = machine.sp();
  run.outputs = machine.port_writes();
  run.reads = machine.port_reads();
  // Filled only after a run, so a failed Outcome keeps an empty ram.
  run.ram.assign(machine.ram().begin(), machine.ram().end());
  return run;
}

}  // namespace

std::vector<int> Outcome::bytes(std::uint16_t address, std::size_t count) const {
  std::vector<int> out;
  // The sum is computed as size_t and does not wrap at 64 KiB: two bytes asked from 65535 give
  // just one.
  for (std::size_t i = 0; i < count && address + i < ram.size(); ++i) out.push_back(ram[address + i]);
  return out;
}

// -1 cannot be a byte value, so a test reading the RAM of a program that never ran does not match
// by accident.
int Outcome::at(std::uint16_t address) const { return address < ram.size() ? ram[address] : -1; }

std::vector<int> Outcome::written_to(std::uint8_t port) const {
  std::vector<int> out;
  for (const PortAccess& w : outputs) {
    if (w.port == port) out.push_back(w.value);
  }
  return out;
}

std::string Outcome::describe() const {
  std::ostringstream out;
  if (!source.empty()) out << "--- BASIC source ---\n" << source << "\n";
  if (!listing.empty()) out << "--- listing ---\n" << listing << "\n";
  // After a failure the stop reason and counters still hold their defaults, so they are left out.
  if (!failure.empty()) {
    out << "--- did not run ---\n" << failure << "\n";
  } else {
    out << "--- run ---\n"
        << (stop == StopReason::halted ? "halted" : "T-state budget exhausted") << " after " << tstates
        << " T-states at PC=" << pc << " SP=" << sp << ", " << outputs.size() << " port writes\n";
  }
  return out.str();
}

Outcome run_basic(std::string_view source, const RunSetup& setup) {
  Outcome run;
  run.source = source;
  Options options;
  options.syntax = Syntax::pasmo;
  const CompileResult compiled = compile_text(source, options, "prog.bas");
  // Stored before the success check, so that a failed compilation still shows whatever listing
  // came with it.
  run.listing = compiled.listing;
  if (!compiled.ok) {
    run.failure = "the compiler failed: " + compiled.message;
    return run;
  }
  return assemble_and_run(std::move(run), setup);
}

Outcome run_assembly(std::string_view listing, const RunSetup& setup) {
  Outcome run;
  run.listing = listing;
  return assemble_and_run(std::move(run), setup);
}

::testing::AssertionResult ran_to_halt(const Outcome& run) {
  if (run.halted()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the program did not run to HALT\n" << run.describe();
}

std::string program(const std::vector<std::string>& variables, std::string_view body, std::string_view subs) {
  std::string text = "rambottom 32768\nramtop 65000\n";
  for (const std::string& name : variables) text += "declare " + name + "\n";
  text += "start\n";
  text += body;
  // Keeps `end` on a line of its own when the body lacks a final line feed; an empty body adds no
  // blank line.
  if (!body.empty() && body.back() != '\n') text += '\n';
  text += "end\n";
  text += subs;
  if (!subs.empty() && subs.back() != '\n') text += '\n';
  return text;
}

std::string assemblers_agree(std::string_view listing) {
  ScratchDir dir;
  if (!dir.ok()) return "cannot create a temporary directory";
  const fs::path source = dir / "prog.msa";
  // The temporary stream closes at the end of this statement, so the text is on disk before pasmo
  // opens it.
  std::ofstream(source, std::ios::binary) << listing;
  if (std::string failure = assemble(source, dir / "pasmo.bin", dir / "pasmo.log"); !failure.empty())
    return failure;
  const fs::path z80asm_binary = dir / "z80asm.bin";
  if (std::string failure = run_assembler("z80asm", BASZ80_E2E_Z80ASM,
                                          {BASZ80_E2E_Z80ASM, "-o", z80asm_binary.string(), source.string()},
                                          dir / "z80asm.log");
      !failure.empty())
    return failure;
  // Reached only when both assemblers accepted the listing; the binaries are compared byte for
  // byte.
  if (read_whole(dir / "pasmo.bin") != read_whole(z80asm_binary))
    return "pasmo and z80asm made different binaries from the same listing";
  return {};
}

}  // namespace basz80::e2e
