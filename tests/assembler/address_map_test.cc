// The address map pasmo's symbol file gives: each BASIC line's bytes, the labels.
#include <gtest/gtest.h>

#include "asm_helpers.h"

namespace basz80 {
namespace {

using namespace basz80::testing;

std::string text_of(const std::vector<CodeRange>& code) {
  std::string text;
  for (const CodeRange& range : code)
    text += std::to_string(range.begin) + "-" + std::to_string(range.end) + " " +
            (range.routine.empty() ? std::to_string(range.line) : range.routine) + "\n";
  return text;
}

TEST(AddressMap, EachBasicLineGetsTheBytesItProduced) {
  const std::pair<LineOrigin, const char*> lines[] = {
      {{0, ""}, "              ORG 8000h"},
      {{6, ""}, "k: EQU 5"},
      {{10, ""}, "              LD A,1"},
      {{10, ""}, "              LD (32768),A"},
      {{11, ""}, "__if1:"},
      {{11, ""}, "              NOP"},
      {{12, ""}, "              IF 0"},
      {{12, ""}, "              NOP"},
      {{12, ""}, "              ENDIF"},
      {{13, ""}, "twice MACRO"},
      {{13, ""}, "              INC A"},
      {{13, ""}, "              INC A"},
      {{13, ""}, "              ENDM"},
      {{14, ""}, "              twice"},
      {{15, ""}, "              DB 1,2,3"},
      {{15, ""}, "              DS 4"},
      {{16, ""}, "              CALL _wait"},
      {{17, ""}, "              HALT"},
      {{0, "_wait"}, "_wait:"},
      {{0, "_wait"}, "              DEC A"},
      {{0, "_wait"}, "              JP NZ,_wait"},
      {{0, "_wait"}, "              RET"},
      {{0, ""}, "              END"},
      {{0, ""}, "              NOP"},
  };
  Listing listing;
  for (const auto& [origin, text] : lines) {
    listing.text += std::string(text) + "\r\n";
    listing.origins.push_back(origin);
  }
  ProgramFacts facts;
  facts.ram_bottom = 0x9000;
  facts.ram_top = 0xA000;
  facts.start_sets_stack = true;
  facts.start_line = 3;
  facts.variables = {{"x", 0x9000, 4}, {"y", 0x9001, 5}};
  facts.labels = {{"__if1", 11}, {"nessuna", 30}};
  facts.constants = {{"k", "5", 6}};

  const AddressMap map = assemble(listing, facts, Addresses::per_line, pasmo_settings()).map;
  EXPECT_EQ(map.org, 0x8000u);
  EXPECT_EQ(map.code_end, 0x8018u);
  EXPECT_EQ(text_of(map.code),
            "32768-32773 10\n"  // LD A,1 and LD (32768),A
            "32773-32774 11\n"  // the label and NOP
            "32774-32776 14\n"  // the macro, where it is expanded
            "32776-32783 15\n"  // DB and DS
            "32783-32786 16\n"  // CALL
            "32786-32787 17\n"  // HALT
            "32787-32792 _wait\n");
  ASSERT_EQ(map.labels.size(), 1u);  // a label pasmo does not know is left out
  EXPECT_EQ(map.labels[0].name, "__if1");
  EXPECT_EQ(map.labels[0].address, 0x8005u);
  EXPECT_EQ(map.labels[0].line, 11);
  EXPECT_EQ(map.variables.size(), 2u);
  EXPECT_EQ(map.constants.size(), 1u);
  EXPECT_EQ(map.ram_bottom, 0x9000u);
  EXPECT_EQ(map.stack_top, 0xA000u);
  EXPECT_EQ(map.stack_line, 3);
  ASSERT_NE(map.find(0x8007), nullptr);
  EXPECT_EQ(map.find(0x8007)->line, 14);
  EXPECT_EQ(map.find(0x8018), nullptr);
}

TEST(AddressMap, ARepeatBlockCountsForItsFirstLine) {
  const Listing listing = numbered_listing(
      "              ORG 0\r\n              REPT 3\r\n              NOP\r\n              ENDM\r\n"
      "              HALT\r\n");
  EXPECT_EQ(text_of(assemble(listing, {}, Addresses::per_line, pasmo_settings()).map.code), "0-3 2\n3-4 5\n");
}

TEST(AddressMap, AnOrgInsideTheProgramMovesWhatFollows) {
  const Listing listing = numbered_listing(
      "              ORG 100h\r\n              NOP\r\n              ORG 10h\r\n              HALT\r\n");
  const AddressMap map = assemble(listing, {}, Addresses::per_line, pasmo_settings()).map;
  EXPECT_EQ(text_of(map.code), "16-17 4\n256-257 2\n");
  EXPECT_EQ(map.org, 256u);
  EXPECT_EQ(map.code_end, 257u);
}

TEST(AddressMap, CodePast64KiBKeepsCounting) {
  const Listing listing = numbered_listing(
      "              ORG 65534\r\n              NOP\r\n              LD HL,1234h\r\n              NOP\r\n");
  const AddressMap map = assemble(listing, {}, Addresses::per_line, pasmo_settings()).map;
  EXPECT_EQ(text_of(map.code), "65534-65535 2\n65535-65538 3\n65538-65539 4\n");
  EXPECT_EQ(map.code_end, 65539u);
}

TEST(AddressMap, WithoutStartTheStackIsNotSet) {
  ProgramFacts facts;
  facts.ram_top = 0xA000;
  const AddressMap map =
      assemble(numbered_listing("  ORG 0\r\n  NOP\r\n"), facts, Addresses::per_line, pasmo_settings()).map;
  EXPECT_FALSE(map.stack_top.has_value());
  EXPECT_FALSE(map.ram_bottom.has_value());
}

class ExampleMaps : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(All, ExampleMaps, ::testing::ValuesIn(kExamples));

TEST_P(ExampleMaps, CoverTheImageAndMoveWithOrg) {
  ProgramFacts facts;
  facts.labels = {{"_inizio", 1}};
  const AssembledProgram at0 =
      assemble(numbered_listing(example_text(GetParam(), "0")), facts, Addresses::per_line, pasmo_settings());
  const AssembledProgram at8000 = assemble(numbered_listing(example_text(GetParam(), "8000h")), facts,
                                           Addresses::per_line, pasmo_settings());
  // The ranges follow one another from org to the end of the image.
  std::uint32_t next = 0;
  for (const CodeRange& range : at0.map.code) {
    EXPECT_EQ(range.begin, next);
    EXPECT_LT(range.begin, range.end);
    next = range.end;
  }
  EXPECT_EQ(next, at0.image.size());
  EXPECT_EQ(at0.map.code_end, at0.image.size());

  EXPECT_EQ(at8000.map.org, 0x8000u);
  EXPECT_EQ(at8000.map.code_end, at0.map.code_end + 0x8000);
  ASSERT_EQ(at8000.map.code.size(), at0.map.code.size());
  for (std::size_t i = 0; i < at0.map.code.size(); ++i) {
    EXPECT_EQ(at8000.map.code[i].begin, at0.map.code[i].begin + 0x8000);
    EXPECT_EQ(at8000.map.code[i].end, at0.map.code[i].end + 0x8000);
    EXPECT_EQ(at8000.map.code[i].line, at0.map.code[i].line);
  }
  ASSERT_EQ(at0.map.labels.size(), 1u);
  ASSERT_EQ(at8000.map.labels.size(), 1u);
  EXPECT_EQ(at8000.map.labels[0].address, at0.map.labels[0].address + 0x8000);
}

}  // namespace
}  // namespace basz80
