// What the options change: annotations and the pasmo syntax.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/compile.h"

namespace {

using basz80::compile_text;
using basz80::Options;
using basz80::Syntax;

std::string lines(const std::vector<std::string>& text) {
  std::string joined;
  for (const std::string& line : text) joined += line + "\r\n";
  return joined;
}

std::vector<std::string> split(const std::string& listing) {
  std::vector<std::string> result;
  std::size_t start = 0;
  for (std::size_t end; (end = listing.find("\r\n", start)) != std::string::npos; start = end + 2)
    result.push_back(listing.substr(start, end - start));
  return result;
}

TEST(Annotate, EachSourceLineBeforeItsCode) {
  Options options;
  options.annotate = true;
  const auto result =
      compile_text(lines({"Declare A", "", "A = 5", "prnt", "gosub beep", "sub beep", "endsub"}), options);
  EXPECT_EQ(split(result.listing), (std::vector<std::string>{
                                       "; Declare A",
                                       "; variabile > a < allocata in  0 ",
                                       "; A = 5",
                                       "              LD A,5",
                                       "              LD (0),A",
                                       "; prnt",
                                       "; gosub beep",
                                       "              CALL beep",
                                       "; subroutines usate nel programma",
                                       "; sub beep",
                                       "beep:",
                                       "; endsub",
                                       "              RET",
                                       "",
                                       "              .end",
                                       "",
                                   }));
}

TEST(PasmoSyntax, DiffersOnlyInGeneratedLabelsEquatesAndTheEnd) {
  const std::string source =
      lines({"static k = 5", "declare a", "start", "for i = 1 to 3", "if a > k", "a = a * 2", "else",
             "a = a / 2", "endif", "next", "asm", "loop: nop", "endasm", "wait a", "end"});
  Options pasmo;
  pasmo.syntax = Syntax::pasmo;
  const auto classic_lines = split(compile_text(source).listing);
  const auto pasmo_lines = split(compile_text(source, pasmo).listing);
  ASSERT_EQ(classic_lines.size(), pasmo_lines.size());
  std::vector<std::pair<std::string, std::string>> differences;
  for (std::size_t i = 0; i < classic_lines.size(); ++i)
    if (classic_lines[i] != pasmo_lines[i]) differences.emplace_back(classic_lines[i], pasmo_lines[i]);
  EXPECT_EQ(differences, (std::vector<std::pair<std::string, std::string>>{
                             {"k             .equ   5", "k: EQU 5"},
                             {"__for1", "__for1:"},
                             {"__if1", "__if1:"},
                             {"__if1e", "__if1e:"},
                             {"__if2", "__if2:"},
                             {"              .end", "              END"},
                         }));
}

TEST(Warnings, ControlBytesInMessagesAreEscaped) {
  const basz80::CompileResult r = compile_text(lines({"prnt\tne\x1b[2j\x7f\x01"}));
  ASSERT_FALSE(r.warnings.empty());
  EXPECT_EQ(
      r.warnings.front(),
      "prog.bas:1: avviso: riga ignorata, non produce codice: parola chiave sconosciuta "
      "\"prnt\\tne\\x1b[2j\\x7f\\x01\" (contiene una tabulazione al posto di uno spazio) [-Wsconosciuta]");
  for (const std::string& w : r.warnings)
    for (char ch : w) EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) << w;
  const basz80::CompileResult failed = compile_text("sub a\x1b[2jb\r\n");
  EXPECT_EQ(failed.message,
            "prog.bas:1: errore: sub \"a\\x1b[2jb\" non chiusa da endsub alla fine del sorgente");
}

struct CommandLineCase {
  std::vector<std::string> arguments;
  std::string name;
  std::string listing;
  Syntax syntax;
  bool warnings;
  std::string error;
};

TEST(CommandLine, OptionsAnywhereAndValuesInBothForms) {
  const std::vector<CommandLineCase> cases = {
      {{"prog"}, "prog", "", Syntax::classic, true, ""},
      {{"prog", "-W"}, "prog", "", Syntax::classic, true, ""},
      {{"my", "-W", "prog"}, "my prog", "", Syntax::classic, true, ""},
      {{"--syntax", "pasmo", "prog"}, "prog", "", Syntax::pasmo, true, ""},
      {{"prog", "--syntax=pasmo"}, "prog", "", Syntax::pasmo, true, ""},
      {{"--syntax=pasmo", "--syntax", "classic", "prog"}, "prog", "", Syntax::classic, true, ""},
      {{"-o", "out.asm", "prog"}, "prog", "out.asm", Syntax::classic, true, ""},
      {{"prog", "-oout.asm"}, "prog", "out.asm", Syntax::classic, true, ""},
      {{"-o", "-W", "prog"}, "prog", "-W", Syntax::classic, true, ""},
      {{"--", "-x", "-W"}, "-x -W", "", Syntax::classic, true, ""},
      {{"  a", "b"}, "a b", "", Syntax::classic, true, ""},
      {{"--colour", "prog"}, "", "", Syntax::classic, false, "opzione sconosciuta \"--colour\""},
      {{"-"}, "", "", Syntax::classic, false, "opzione sconosciuta \"-\""},
      {{"-Wx"}, "", "", Syntax::classic, false, "opzione sconosciuta \"-Wx\""},
      {{"prog", "--syntax"}, "", "", Syntax::classic, false, "manca il valore dell'opzione \"--syntax\""},
      {{"prog", "-o"}, "", "", Syntax::classic, false, "manca il valore dell'opzione \"-o\""},
      {{"--syntax=z80"},
       "",
       "",
       Syntax::classic,
       false,
       "valore \"z80\" non valido per --syntax (si usa classic o pasmo)"},
      {{"--annotate=yes"}, "", "", Syntax::classic, false, "l'opzione \"--annotate\" non vuole un valore"},
      {{"-o", ""}, "", "", Syntax::classic, false, "il nome del file dopo -o è vuoto"},
      {{"--lsp", "-Wno-commento"}, "", "", Syntax::classic, true, ""},
      {{"--lsp", "prog"},
       "",
       "",
       Syntax::classic,
       false,
       "--lsp non vuole un programma né le opzioni del listato: l'editor manda i sorgenti"},
      {{"--lsp", "--hex"},
       "",
       "",
       Syntax::classic,
       false,
       "--lsp non vuole un programma né le opzioni del listato: l'editor manda i sorgenti"},
  };
  for (const CommandLineCase& row : cases) {
    SCOPED_TRACE(testing::PrintToString(row.arguments));
    const basz80::CommandLine c = basz80::parse_command_line(row.arguments);
    EXPECT_EQ(c.error, row.error);
    if (!row.error.empty()) continue;
    EXPECT_EQ(c.name_text, row.name);
    EXPECT_EQ(c.listing_name, row.listing);
    EXPECT_EQ(c.options.syntax, row.syntax);
    EXPECT_EQ(c.options.warnings, row.warnings);
  }
}

TEST(Warnings, AFileRunHandsEachWarningToTheHookAsItIsFound) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("basz80_hook_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string source = (dir / "p.bas").string();
  std::ofstream(source, std::ios::binary) << lines({"prnt a", "goto fine", "end x"});
  struct Lines : basz80::DiagnosticSink {
    std::vector<std::string> seen;
    void report(const basz80::Diagnostic& d) override { seen.push_back(basz80::format_diagnostic(d)); }
  } sink;
  const std::vector<std::string>& seen = sink.seen;
  const basz80::CompileResult r = basz80::compile_file(source, (dir / "p.msa").string(), {}, &sink);
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.warnings, std::vector<std::string>{});  // none kept
  EXPECT_EQ(r.warning_count, 3);
  ASSERT_EQ(seen.size(), 3U);
  EXPECT_EQ(seen[0], source +
                         ":1: avviso: riga ignorata, non produce codice: parola chiave sconosciuta \"prnt\" "
                         "[-Wsconosciuta]");
  EXPECT_EQ(seen[2], source + ":2: avviso: etichetta \"fine\" mai definita nel sorgente [-Wsimbolo]");
}

TEST(FileRun, ASpilledSubroutineSectionGivesTheListingOfARunInMemory) {
  // Past 1 MB the section goes to a temporary file, from which it is copied back.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("basz80_spill_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const char* body : {"rem ab", "output #1, 2"}) {
    SCOPED_TRACE(body);
    std::string source = "gosub s\r\nend\r\nsub s\r\n";
    for (int i = 0; i < 800000; ++i) source += std::string(body) + "\r\n";
    source += "endsub\r\n";
    std::ofstream((dir / "p.bas").string(), std::ios::binary) << source;
    const basz80::CompileResult file =
        basz80::compile_file((dir / "p.bas").string(), (dir / "p.msa").string());
    const basz80::CompileResult memory = compile_text(source, {}, (dir / "p.bas").string());
    EXPECT_TRUE(file.ok) << file.message;
    std::ifstream in(dir / "p.msa", std::ios::binary);
    const std::string listing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GT(listing.size(), 4U << 20);
    EXPECT_TRUE(listing == memory.listing);  // not printed: megabytes
  }
  std::filesystem::remove_all(dir);
}

TEST(FileRun, AListingOfMegabytesWrittenByTheThreadIsTheListingOfARunInMemory) {
  // Past the first megabyte the listing's blocks are written by a thread of their own;
  // the subroutine section, spilled, is read back into those blocks, and a run that
  // fails at the end keeps its completed lines all the same.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("basz80_writer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string main_program = "rambottom 32768\r\ndeclare a\r\n";
  for (int i = 0; i < 60000; ++i) main_program += "a = a + 1\r\noutput #1, a\r\n";
  main_program += "gosub s\r\nend\r\nsub s\r\n";
  for (int i = 0; i < 60000; ++i) main_program += "output #2, a\r\n";
  for (const char* end : {"endsub\r\n", ""}) {
    SCOPED_TRACE(*end != '\0' ? "whole" : "sub not closed");
    const std::string source = main_program + end;
    std::ofstream((dir / "p.bas").string(), std::ios::binary) << source;
    Options options;
    options.keep_program = true;
    const basz80::CompileResult file =
        basz80::compile_file((dir / "p.bas").string(), (dir / "p.msa").string(), options);
    const basz80::CompileResult memory = compile_text(source, options, (dir / "p.bas").string());
    EXPECT_EQ(file.ok, *end != '\0');
    EXPECT_EQ(file.message, memory.message);
    std::ifstream in(dir / "p.msa", std::ios::binary);
    const std::string listing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GT(listing.size(), 8U << 20);
    EXPECT_TRUE(listing == memory.listing);  // not printed: megabytes
    if (file.ok) {
      EXPECT_TRUE(file.program.text == listing);
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
