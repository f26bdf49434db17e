// --sld: every address the board executes inside a BASIC line has a trace record whose
// line is the map's, and the labels, subs and variables are there.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "assembler/assembler.h"
#include "board/board.h"
#include "debugger/sld.h"
#include "driver/compile.h"
#include "test_support.h"

namespace basz80::test {
namespace {

AssembledProgram assembled(const std::string& source) {
  Options options;
  options.syntax = Syntax::pasmo;
  options.keep_program = true;
  options.to_board = true;
  options.origin = 0;
  const CompileResult result = compile_text(source, options);
  EXPECT_TRUE(result.ok) << result.message;
  return assemble(result.program, result.facts, Addresses::per_line, AssemblerSettings::from_environment());
}

std::span<const std::uint8_t> bytes_of(const AssembledProgram& program) {
  return {reinterpret_cast<const std::uint8_t*>(program.image.data()), program.image.size()};
}

// The trace records, address to line.
std::map<std::uint32_t, std::int64_t> trace_records(const std::string& sld) {
  std::map<std::uint32_t, std::int64_t> lines;
  std::istringstream in(sld);
  for (std::string row; std::getline(in, row);) {
    std::vector<std::string> fields;
    std::istringstream cells(row);
    for (std::string field; std::getline(cells, field, '|');) fields.push_back(field);
    if (fields.size() >= 7 && fields[6] == "T") lines[std::stoul(fields[5])] = std::stoll(fields[1]);
  }
  return lines;
}

class DebuggerSld : public ::testing::TestWithParam<const char*> {};

TEST_P(DebuggerSld, EveryExecutedAddressHasTheMapsLine) {
  const AssembledProgram program =
      assembled(testing::read_bytes(std::filesystem::path(BASZ80_EXAMPLES_DIR) / GetParam()));
  const std::map<std::uint32_t, std::int64_t> records =
      trace_records(debugger::sld_text(program.map, bytes_of(program), "prog.bas"));
  board::BoardConfig config;
  config.time_limit_seconds = 3;
  board::Board board(program.map, bytes_of(program), config);
  board.start();
  std::size_t checked = 0;
  for (int i = 0; i < 2'000'000 && board.step() == board::Board::Step::ran; ++i) {
    const std::uint16_t pc = board.pc();
    const CodeRange* range = program.map.find(pc);
    if (range == nullptr || range->line <= 0) continue;
    const auto record = records.find(pc);
    ASSERT_NE(record, records.end()) << "no record at " << pc;
    EXPECT_EQ(record->second, range->line) << "at " << pc;
    ++checked;
  }
  EXPECT_GT(checked, 20u);
}

INSTANTIATE_TEST_SUITE_P(Examples, DebuggerSld,
                         ::testing::Values("semaforo.bas", "blink.bas", "contatore.bas", "buttons.bas",
                                           "asm.bas"));

TEST(DebuggerSldText, LabelsSubsVariablesAndConstants) {
  const AssembledProgram program = assembled(
      "rambottom 32768\nstatic led=1\ndeclare x\nstart\nciclo:\ngosub accendi\ngoto ciclo\nsub accendi\n"
      "output #led, x\nendsub\n");
  const std::string sld = debugger::sld_text(program.map, bytes_of(program), "p.bas");
  EXPECT_EQ(
      sld.substr(0, sld.find('\n', sld.find('\n') + 1) + 1),
      "|SLD.data.version|1\np.bas|1||0|-1|-1|Z|pages.size:65536,pages.count:32,slots.count:1,slots.adr:0\n");
  EXPECT_NE(sld.find("p.bas|4||0|0|0|T|\n"), std::string::npos) << sld;
  EXPECT_NE(sld.find("p.bas|5||0|0|3|L|,ciclo\n"), std::string::npos) << sld;
  EXPECT_NE(sld.find("p.bas|8||0|0|9|L|,accendi\n"), std::string::npos) << sld;
  EXPECT_NE(sld.find("p.bas|3||0|0|32768|L|,x\n"), std::string::npos) << sld;
  EXPECT_NE(sld.find("|0|-1|1|L|,led,,+equ\n"), std::string::npos) << sld;
}

}  // namespace
}  // namespace basz80::test
