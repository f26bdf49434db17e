// What the options change: annotations and the pasmo syntax.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
