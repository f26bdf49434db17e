// Every statement family, one table each: source lines in, listing lines out.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "driver/compile.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

using basz80::testing::split_lines;
// A short alias for the helper that turns a list of lines into one source string.
// NextIsTheStatementsItStandsFor joins two of its results with +, so that test relies on the
// helper ending the last line of its text.
constexpr auto src = basz80::testing::source_text;

// An instruction line: 14 blanks, then the text.
std::string I(std::string_view text) { return std::string(14, ' ') + std::string(text); }

// The end directive that closes every complete listing.
const Lines kEnd = {"", I(".end"), ""};

// The listing lines before the end directive; a listing without it fails the test.
Lines without_end(const Lines& lines) {
  // The size is tested first because `end() - 3` on a shorter vector would be undefined behaviour.
  // The 3 here and in the return below is the length of kEnd (empty line, directive, empty line),
  // so all of them have to change together.
  if (lines.size() < kEnd.size() || !std::equal(kEnd.begin(), kEnd.end(), lines.end() - 3)) {
    // ADD_FAILURE records the failure without leaving the function. The caller still gets the
    // uncut lines, and its own comparison then prints the listing as it really was.
    ADD_FAILURE() << "the listing does not end with the end directive";
    return lines;
  }
  return Lines(lines.begin(), lines.end() - 3);
}

// `a` is taken by value, so the shared constants such as kMultiply stay unchanged while their
// copies are extended. Calls can be nested; the lines keep the order of the arguments.
Lines cat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The support routines, each with the empty line before it.
const Lines kDelay = {
    "",         "_wait:",          I("LD B,96"), "_wait1:",         I("LD C,11"), "_wait2:",
    I("DEC C"), I("JP NZ,_wait2"), I("DEC B"),   I("JP NZ,_wait1"), I("CP 0"),    I("JP Z,_wait3"),
    I("DEC A"), I("JP NZ,_wait"),  "_wait3:",    I("RET"),
};
// Shift and add: SRL C moves the lowest bit of the multiplier into carry, DE is added to HL when
// that bit is 1, and SLA E with RL D doubles DE. For 2*3, DE=2 and C=3: HL becomes 2, then 2+4=6,
// and the six rounds left add nothing. The caller's LD DE,(200) also fetches the byte at 201 into
// D, but D affects just H, and the result is taken from L. B is overwritten by the round counter.
const Lines kMultiply = {
    "",         "_mtp88:",        I("LD B,8"),        I("LD HL,0"), "_molt88:",
    I("SRL C"), I("JP NC,_no88"), I("ADD HL,DE"),     "_no88:",     I("SLA E"),
    I("RL D"),  I("DEC B"),       I("JP NZ,_molt88"), I("LD A,L"),  I("RET"),
};
// Shift and subtract: with E=0, DE is the divisor times 256. XOR A clears carry because SBC would
// subtract it too. INC HL sets the quotient bit before the test, since a 16-bit INC leaves the
// flags alone; on a borrow ADD HL,DE and DEC HL undo both steps. For 6/2, HL is 768 after the
// seventh doubling, 768-512+1=257, then 514-512+1=3, so A=3. The dividend needs H=0, hence the LD
// H,0 that callers emit after loading HL from memory. A zero divisor never borrows and gives 255.
const Lines kDivide = {
    "",         "_div88:",      I("LD B,8"),         I("LD E,0"),        "_nbdiv88:",    I("ADD HL,HL"),
    I("XOR A"), I("SBC HL,DE"), I("INC HL"),         I("JP NC,_ndiv88"), I("ADD HL,DE"), I("DEC HL"),
    "_ndiv88:", I("DEC B"),     I("JP NZ,_nbdiv88"), I("LD A,L"),        I("RET"),
};

// The heading expected between the main program and the first sub. Rows that contain a sub list it
// once, however many subs follow; an endsub without a sub does not bring it out.
const char* const kSubroutines = "; subroutines usate nel programma";

// One case of a table: a complete little program and the lines it must give. Rows are written as
// brace lists, so the order of the fields matters to all the tables below.
struct Row {
  const char* name;
  Lines source;
  Lines expected;  // the listing before the end directive
};

// Compiles `prefix` followed by each row's source and compares the listing with
// `prefix_listing` followed by the row's expected lines.
void check(const std::vector<Row>& rows, const Lines& prefix = {}, const Lines& prefix_listing = {}) {
  // Each row is its own compile_text call, and the expected lines rely on nothing carrying over:
  // label numbers begin again at __if1 and __for1, and a support routine used by one row does not
  // show up in the next. The EXPECT checks are not fatal, so one bad row does not hide the rows
  // after it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The prefix goes through the compiler together with the row, so it takes variable slots.
    // After kAb, which fills 200 and 201, the first new variable of a row lands at 202.
    const basz80::CompileResult result = basz80::compile_text(src(cat(prefix, row.source)));
    EXPECT_TRUE(result.ok) << result.message;
    // A message must stay empty on success, so a compile that reports ok but also says something
    // fails the row.
    EXPECT_EQ(result.message, "");
    // The whole listing is compared, in order and blank for blank. An extra line, a line in
    // another place or a changed number of blanks inside a line fails the row just as a missing
    // one does.
    EXPECT_EQ(without_end(split_lines(result.listing)), cat(prefix_listing, row.expected));
  }
}

// rambottom 200 with a and b declared, the setting of most tables below.
const Lines kAb = {"rambottom 200", "declare a", "declare b"};
// Slots are counted up from rambottom: a is 200+0 and b is 200+1, which leaves 202 as the lowest
// free slot for the rows that use this prefix. The two blanks before the address and the one after
// it belong to the expected text.
const Lines kAbListing = {
    "; rambottom = 200",
    "; variabile > a < allocata in  200 ",
    "; variabile > b < allocata in  201 ",
};
// rambottom 200 with x declared.
const Lines kX = {"rambottom 200", "declare x"};
// With x alone at 200, the lowest free slot is 201. That is the address the rows with an empty
// operand expect after this prefix.
const Lines kXListing = {"; rambottom = 200", "; variabile > x < allocata in  200 "};

// This test compares raw text and not split lines, so it pins the CR LF line ends and the empty
// lines before and after the directive.
TEST(Listing, EmptySourceGivesTheEndDirectiveAlone) {
  const basz80::CompileResult result = basz80::compile_text("");
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.listing, "\r\n              .end\r\n\r\n");
}

// The blanks are typed out here and not built with I(), so a wrong count in I() cannot hide the
// same mistake in the compiler. The label line shows the other half of the layout: labels start in
// the first column.
TEST(Listing, InstructionLinesStartWithFourteenBlanks) {
  const basz80::CompileResult result = basz80::compile_text("goto x\r\nx:\r\n");
  EXPECT_EQ(result.listing, "              JP x\r\nx:\r\n\r\n              .end\r\n\r\n");
}

// The tables show how an operand text becomes code. A declared name turns into its address in
// parentheses, and other text is copied as it stands. The empty text matches the first unused slot
// while fewer than ten variables are declared: after a, b and c at 0 to 2 it reads (3). From ten
// on it matches nothing, which leaves a bare "LD A,". A store to an unknown name declares it, and
// its comment line comes before the code of that statement.
TEST(Statements, DeclareStaticAndTheOperandRule) {
  // The equate column works like a tab stop every 14 characters: a 13-letter name gets one blank
  // and .equ stands in column 15, while a 14-letter name already fills the field and gets 14 more
  // blanks, up to column 29. The value is the text after the first =, blanks included, so "k = 5"
  // shows one blank more than "k=5". Variables keep a slot and not an address: after "rambottom
  // 300", a in slot 0 is read at 300 although its comment said 200.
  check({
      {"without rambottom the first variable sits at 0",
       {"declare x", "y = x"},
       {"; variabile > x < allocata in  0 ", "; variabile > y < allocata in  1 ", I("LD A,(0)"),
        I("LD (1),A")}},
      {"consecutive addresses from rambottom",
       {"rambottom 200", "declare a", "declare b", "declare c", "x = b"},
       {"; rambottom = 200", "; variabile > a < allocata in  200 ", "; variabile > b < allocata in  201 ",
        "; variabile > c < allocata in  202 ", "; variabile > x < allocata in  203 ", I("LD A,(201)"),
        I("LD (203),A")}},
      {"a name declared twice takes two slots; lookups find the first",
       {"declare x", "declare x", "y = x"},
       {"; variabile > x < allocata in  0 ", "; variabile > x < allocata in  1 ",
        "; variabile > y < allocata in  2 ", I("LD A,(0)"), I("LD (2),A")}},
      {"the empty name finds the lowest free slot",
       {"declare a", "declare b", "declare c", "output #1,"},
       {"; variabile > a < allocata in  0 ", "; variabile > b < allocata in  1 ",
        "; variabile > c < allocata in  2 ", I("LD A,(3)"), I("OUT (1),A")}},
      {"with ten declared the empty name is found nowhere",
       {"rambottom 200", "declare v0", "declare v1", "declare v2", "declare v3", "declare v4", "declare v5",
        "declare v6", "declare v7", "declare v8", "declare v9", "output #1,"},
       {"; rambottom = 200", "; variabile > v0 < allocata in  200 ", "; variabile > v1 < allocata in  201 ",
        "; variabile > v2 < allocata in  202 ", "; variabile > v3 < allocata in  203 ",
        "; variabile > v4 < allocata in  204 ", "; variabile > v5 < allocata in  205 ",
        "; variabile > v6 < allocata in  206 ", "; variabile > v7 < allocata in  207 ",
        "; variabile > v8 < allocata in  208 ", "; variabile > v9 < allocata in  209 ", I("LD A,"),
        I("OUT (1),A")}},
      {"the eleventh variable is found like the first ten",
       {"rambottom 200", "declare v0", "declare v1", "declare v2", "declare v3", "declare v4", "declare v5",
        "declare v6", "declare v7", "declare v8", "declare v9", "declare v10", "v10 = v9", "output #1,v10",
        "output #2,"},
       {"; rambottom = 200", "; variabile > v0 < allocata in  200 ", "; variabile > v1 < allocata in  201 ",
        "; variabile > v2 < allocata in  202 ", "; variabile > v3 < allocata in  203 ",
        "; variabile > v4 < allocata in  204 ", "; variabile > v5 < allocata in  205 ",
        "; variabile > v6 < allocata in  206 ", "; variabile > v7 < allocata in  207 ",
        "; variabile > v8 < allocata in  208 ", "; variabile > v9 < allocata in  209 ",
        "; variabile > v10 < allocata in  210 ", I("LD A,(209)"), I("LD (210),A"), I("LD A,(210)"),
        I("OUT (1),A"), I("LD A,"), I("OUT (2),A")}},
      {"a constant is an equate and stays literal as an operand",
       {"static k=5", "x = k"},
       {"k             .equ  5", "; variabile > x < allocata in  0 ", I("LD A,k"), I("LD (0),A")}},
      {"static keeps the blanks around its =", {"static k = 5"}, {"k             .equ   5"}},
      {"a name of 13 characters is padded to column 15, one of 14 to column 29",
       {"static abcdefghijklm=1", "static abcdefghijklmn=2"},
       {"abcdefghijklm .equ  1", "abcdefghijklmn              .equ  2"}},
      {"only the first = splits a static", {"static k=a=b"}, {"k             .equ  a=b"}},
      {"static after start writes nothing", {"start", "static k=5"}, {"_inizio:", I("LD SP,0")}},
      {"a later rambottom moves the addresses written from then on",
       {"rambottom 200", "declare a", "rambottom 300", "x = a"},
       {"; rambottom = 200", "; variabile > a < allocata in  200 ", "; rambottom = 300",
        "; variabile > x < allocata in  301 ", I("LD A,(300)"), I("LD (301),A")}},
  });
}

// The right operand is fetched first and parked in B, because the Z80 can load a byte from a fixed
// address into A but not into B. Loading the left operand first would lose it. For "x = a - 3" B
// is 3, A gets a, and SUB B leaves a-3 in A for the store.
TEST(Statements, Assignment) {
  // a and b take 200 and 201, so x gets 202. This line comes first in the rows because the target
  // is declared before the operands are looked up. That is why the empty left operand of "x=-5"
  // reads 203 and not 202.
  const std::string x = "; variabile > x < allocata in  202 ";
  // Several rows pin what happens when a text holds more than one operator. In "x=a+b-c" the cut
  // is at the last one, so the left text is "a+b" and the right "c"; neither is a declared name,
  // both are copied, and the + and the - each write their instruction. In "x=a+b*2" the code for +
  // is followed by a full multiplication, whose result is what gets stored. Changing the order in
  // which operators are searched changes these listings.
  check(
      {
          {"x=5", {"x=5"}, {x, I("LD A,5"), I("LD (202),A")}},
          {"x=a", {"x=a"}, {x, I("LD A,(200)"), I("LD (202),A")}},
          {"x=a+b",
           {"x=a+b"},
           {x, I("LD A,(201)"), I("LD B,A"), I("LD A,(200)"), I("ADD A,B"), I("LD (202),A")}},
          {"x = a - 3", {"x = a - 3"}, {x, I("LD B,3"), I("LD A,(200)"), I("SUB B"), I("LD (202),A")}},
          {"x=a and 15", {"x=a and 15"}, {x, I("LD B,15"), I("LD A,(200)"), I("AND B"), I("LD (202),A")}},
          {"x=a xor b",
           {"x=a xor b"},
           {x, I("LD A,(201)"), I("LD B,A"), I("LD A,(200)"), I("XOR B"), I("LD (202),A")}},
          {"x=a or 3", {"x=a or 3"}, {x, I("LD B,3"), I("LD A,(200)"), I("OR B"), I("LD (202),A")}},
          {"x=a*b",
           {"x=a*b"},
           cat({x, I("LD DE,(200)"), I("LD BC,(201)"), I("CALL _mtp88"), I("LD (202),A")}, kMultiply)},
          {"x=a/b",
           {"x=a/b"},
           cat({x, I("LD HL,(200)"), I("LD H,0"), I("LD A,(201)"), I("LD D,A"), I("CALL _div88"),
                I("LD (202),A")},
               kDivide)},
          {"x=100/4",
           {"x=100/4"},
           cat({x, I("LD HL,100"), I("LD D,4"), I("CALL _div88"), I("LD (202),A")}, kDivide)},
          {"x=7/b: literal dividend, variable divisor",
           {"x=7/b"},
           cat({x, I("LD HL,7"), I("LD A,(201)"), I("LD D,A"), I("CALL _div88"), I("LD (202),A")}, kDivide)},
          {"blanks around a one-character operator make no difference; only the first store declares",
           {"x=a-b", "x = a - b", "x =a- b"},
           {x, I("LD A,(201)"), I("LD B,A"), I("LD A,(200)"), I("SUB B"), I("LD (202),A"), I("LD A,(201)"),
            I("LD B,A"), I("LD A,(200)"), I("SUB B"), I("LD (202),A"), I("LD A,(201)"), I("LD B,A"),
            I("LD A,(200)"), I("SUB B"), I("LD (202),A")}},
          {"a word operator without its blanks is a plain load",
           {"x=aandb"},
           {x, I("LD A,aandb"), I("LD (202),A")}},
          {"word operators in upper case",
           {"X = A AND B"},
           {x, I("LD A,(201)"), I("LD B,A"), I("LD A,(200)"), I("AND B"), I("LD (202),A")}},
          {"several group operators cut at the last one",
           {"x=a+b-c"},
           {x, I("LD B,c"), I("LD A,a+b"), I("ADD A,B"), I("SUB B"), I("LD (202),A")}},
          {"a group operator with a multiplication",
           {"x=a+b*2"},
           cat({x, I("LD B,2"), I("LD A,a+b"), I("ADD A,B"), I("LD DE,a+b"), I("LD BC,2"), I("CALL _mtp88"),
                I("LD (202),A")},
               kMultiply)},
          {"x=-5: the empty left operand is the lowest free slot",
           {"x=-5"},
           {x, I("LD B,5"), I("LD A,(203)"), I("SUB B"), I("LD (202),A")}},
          {"an operator first found before the = leaves only the store",
           {"x-y=a-1"},
           {"; variabile > x-y < allocata in  202 ", I("LD (202),A")}},
          {"let and the implicit assignment give the same lines",
           {"let x = a + 1", "x = a + 1"},
           {x, I("LD B,1"), I("LD A,(200)"), I("ADD A,B"), I("LD (202),A"), I("LD B,1"), I("LD A,(200)"),
            I("ADD A,B"), I("LD (202),A")}},
          {"the increment that next builds",
           {"a=a+1"},
           {I("LD B,1"), I("LD A,(200)"), I("ADD A,B"), I("LD (200),A")}},
      },
      kAb, kAbListing);
}

// JR takes two bytes and JP three, so "$+5" lands just behind the JP: when the relation holds, the
// jump out of the block is skipped. CP B compares the left value in A with the right one in B. For
// a > b two ways out are needed: with 5 and 5 the zero flag leads to JP __if1, with 3 and 5 the
// carry does, and with 5 and 3 the code falls into the block.
TEST(Statements, ConditionalBlocks) {
  // An open block carries the label that its end will write. An else jumps to that label with an
  // "e" added, writes the old label, and keeps the longer one, so a second else yields __if1ee.
  // Numbers are handed out in the order the conditions are compiled and are not reused when a
  // block closes: after __if1 and __if2 are closed, the next if gets __if3. A next uses the same
  // counter, so an if after a finished loop starts at __if2.
  check(
      {
          {"the worked example with else",
           {"if a = 5", "goto uno", "else", "goto due", "endif"},
           {I("LD A,5"), I("LD B,A"), I("LD A,(200)"), I("CP B"), I("JR Z,$+5"), I("JP __if1"), I("JP uno"),
            I("JP __if1e"), "__if1", I("JP due"), "__if1e"}},
          {"without else endif writes the if label",
           {"if a = 5", "endif"},
           {I("LD A,5"), I("LD B,A"), I("LD A,(200)"), I("CP B"), I("JR Z,$+5"), I("JP __if1"), "__if1"}},
          {"5 < x with x undeclared",
           {"if 5 < x", "endif"},
           {I("LD A,x"), I("LD B,A"), I("LD A,5"), I("CP B"), I("JR C,$+5"), I("JP __if1"), "__if1"}},
          {"a > b leaves on equal and on carry",
           {"if a > b", "endif"},
           {I("LD A,(201)"), I("LD B,A"), I("LD A,(200)"), I("CP B"), I("JR NZ,$+5"), I("JP __if1"),
            I("JP C,__if1"), "__if1"}},
          {"a # 3",
           {"if a # 3", "endif"},
           {I("LD A,3"), I("LD B,A"), I("LD A,(200)"), I("CP B"), I("JR NZ,$+5"), I("JP __if1"), "__if1"}},
          {"a<>b cuts at < and tests > then <",
           {"if a<>b", "endif"},
           {I("LD A,>b"), I("LD B,A"), I("LD A,(200)"), I("CP B"), I("JR NZ,$+5"), I("JP __if1"),
            I("JP C,__if1"), I("JR C,$+5"), I("JP __if1"), "__if1"}},
          {"an operator as the last character: the empty right text is the lowest free slot",
           {"if a=", "endif"},
           {I("LD A,(202)"), I("LD B,A"), I("LD A,(200)"), I("CP B"), I("JR Z,$+5"), I("JP __if1"), "__if1"}},
          {"two elses in one block",
           {"if a = 1", "else", "else", "endif"},
           {I("LD A,1"), I("LD B,A"), I("LD A,(200)"), I("CP B"), I("JR Z,$+5"), I("JP __if1"),
            I("JP __if1e"), "__if1", I("JP __if1ee"), "__if1e", "__if1ee"}},
          {"nested blocks close inner first; the counter goes on",
           {"if a = 1", "if b = 2", "endif", "endif", "if a = 3", "endif"},
           {I("LD A,1"),   I("LD B,A"),   I("LD A,(200)"), I("CP B"),   I("JR Z,$+5"),   I("JP __if1"),
            I("LD A,2"),   I("LD B,A"),   I("LD A,(201)"), I("CP B"),   I("JR Z,$+5"),   I("JP __if2"),
            "__if2",       "__if1",       I("LD A,3"),     I("LD B,A"), I("LD A,(200)"), I("CP B"),
            I("JR Z,$+5"), I("JP __if3"), "__if3"}},
          {"three open blocks, else in the middle one",
           {"if a = 1", "if b = 2", "if a # b", "endif", "else", "endif", "endif"},
           {I("LD A,1"),     I("LD B,A"),    I("LD A,(200)"), I("CP B"), I("JR Z,$+5"),  I("JP __if1"),
            I("LD A,2"),     I("LD B,A"),    I("LD A,(201)"), I("CP B"), I("JR Z,$+5"),  I("JP __if2"),
            I("LD A,(201)"), I("LD B,A"),    I("LD A,(200)"), I("CP B"), I("JR NZ,$+5"), I("JP __if3"),
            "__if3",         I("JP __if2e"), "__if2",         "__if2e",  "__if1"}},
          {"a loop before the first if takes __if1",
           {"for i = 1 to 2", "next", "if a = 1", "endif"},
           {"; variabile > i < allocata in  202 ",
            I("LD A,1"),
            I("LD (202),A"),
            "__for1",
            I("LD B,1"),
            I("LD A,(202)"),
            I("ADD A,B"),
            I("LD (202),A"),
            I("LD A,3"),
            I("LD B,A"),
            I("LD A,(202)"),
            I("CP B"),
            I("JR NZ,$+5"),
            I("JP __if1"),
            I("jp __for1"),
            "__if1",
            I("LD A,1"),
            I("LD B,A"),
            I("LD A,(200)"),
            I("CP B"),
            I("JR Z,$+5"),
            I("JP __if2"),
            "__if2"}},
      },
      kAb, kAbListing);
  // This row needs a call without a prefix: it must have exactly ten variables, and kAb would add
  // two. Compared with the "if a=" row above, which reads (202), the empty right text now finds no
  // slot and leaves "LD A,".
  check({
      {"an operator as the last character with ten declared",
       {"rambottom 200", "declare v0", "declare v1", "declare v2", "declare v3", "declare v4", "declare v5",
        "declare v6", "declare v7", "declare v8", "declare v9", "if v0=", "endif"},
       {"; rambottom = 200", "; variabile > v0 < allocata in  200 ", "; variabile > v1 < allocata in  201 ",
        "; variabile > v2 < allocata in  202 ", "; variabile > v3 < allocata in  203 ",
        "; variabile > v4 < allocata in  204 ", "; variabile > v5 < allocata in  205 ",
        "; variabile > v6 < allocata in  206 ", "; variabile > v7 < allocata in  207 ",
        "; variabile > v8 < allocata in  208 ", "; variabile > v9 < allocata in  209 ", I("LD A,"),
        I("LD B,A"), I("LD A,(200)"), I("CP B"), I("JR Z,$+5"), I("JP __if1"), "__if1"}},
  });
}

// The listing of "for i = START to LIMIT" and "next" after "rambottom 200", with i
// the first variable and EXIT the value that ends the loop.
Lines one_loop(const std::string& start, const std::string& exit) {
  // The loop tests after the body: it adds 1, compares with the exit value and leaves on equality,
  // so the body runs at least once. The exit value is the limit plus one, as in 1 to 10 with exit
  // 11. Both arguments are pasted in as text, which lets a row pass "3.5". The labels and the
  // address 200 are fixed, so this fits just a program whose first variable, first loop and first
  // condition all belong to this loop.
  return {"; variabile > i < allocata in  200 ",
          I("LD A," + start),
          I("LD (200),A"),
          "__for1",
          I("LD B,1"),
          I("LD A,(200)"),
          I("ADD A,B"),
          I("LD (200),A"),
          I("LD A," + exit),
          I("LD B,A"),
          I("LD A,(200)"),
          I("CP B"),
          I("JR NZ,$+5"),
          I("JP __if1"),
          I("jp __for1"),
          "__if1"};
}

// The limit has to be known while compiling, because the exit value is written as a number. A
// static supplies it: 4 gives 5, &h10 is 16 and gives 17, and 255 gives 0 because the counter is
// one byte and 255+1 wraps. A name that is not resolved counts as 0 and gives exit 1.
TEST(Statements, ConstantsAsLoopLimits) {
  // The definition must come above the loop, and the last one above it wins. A static that wrote
  // no equate, because start had already been seen, does not count for the loop either. The
  // rambottom in the prefix puts i at 200, where one_loop expects it.
  check(
      {
          {"a constant defined above gives its value",
           {"static lampeggi = 4", "for i = 1 to lampeggi", "next"},
           cat({"lampeggi      .equ   4"}, one_loop("1", "5"))},
          {"the latest definition counts, and blanks around the limit do not matter",
           {"static n=2", "static n=&h10", "for i = 1 to  n ", "next"},
           cat({"n             .equ  2", "n             .equ  &h10"}, one_loop("1", "17"))},
          {"a constant of 255 exits at 0",
           {"static k=255", "for i = 1 to k", "next"},
           cat({"k             .equ  255"}, one_loop("1", "0"))},
          {"a static after start wrote no equate: the name reads as 0",
           {"start", "static k=9", "for i = 1 to k", "next"},
           cat({"_inizio:", I("LD SP,0")}, one_loop("1", "1"))},
          {"a constant defined after the loop does not count",
           {"for i = 1 to k", "next", "static k=9"},
           cat(one_loop("1", "1"), {"k             .equ  9"})},
          {"a name that does not begin with a letter is not looked up",
           {"static _k=9", "for i = 1 to _k", "next"},
           cat({"_k            .equ  9"}, one_loop("1", "1"))},
      },
      {"rambottom 200"}, {"; rambottom = 200"});
}

// Leaving on equality decides the odd cases. With 1 to 255 the counter passes 255, wraps to 0 and
// stops there after 255 rounds. With 5 to 3 the exit value is 4, which the counter reaches only
// after going up through 255 and on from 0, also 255 rounds.
TEST(Statements, CountedLoops) {
  // The line is expected where the first for on i stands. A second loop on the same variable
  // reuses the slot and does not write it again.
  const std::string i = "; variabile > i < allocata in  200 ";
  // A loop takes its __for number at the for and its __if number at the next. With two nested
  // loops the inner one is therefore __for2 with __if1, and the outer one __for1 with __if2.
  // Inside two open if blocks, which already hold 1 and 2, the loop gets __if3, and the endifs
  // then close __if2 before __if1.
  check(
      {
          {"the worked example",
           {"for i = 1 to 10", "gosub tick", "next"},
           {i, I("LD A,1"), I("LD (200),A"), "__for1", I("CALL tick"), I("LD B,1"), I("LD A,(200)"),
            I("ADD A,B"), I("LD (200),A"), I("LD A,11"), I("LD B,A"), I("LD A,(200)"), I("CP B"),
            I("JR NZ,$+5"), I("JP __if1"), I("jp __for1"), "__if1"}},
          {"no blanks around = give the same lines", {"for i=1 to 10", "next"}, one_loop("1", "11")},
          {"a limit of 255 exits at 0", {"for i = 1 to 255", "next"}, one_loop("1", "0")},
          {"0 to 0 exits at 1", {"for i = 0 to 0", "next"}, one_loop("0", "1")},
          {"a limit that is a name reads as 0", {"for i = 1 to n", "next"}, one_loop("1", "1")},
          {"5 to 3 exits at 4", {"for i = 5 to 3", "next"}, one_loop("5", "4")},
          {"a fractional limit keeps its fraction", {"for i = 1 to 2.5", "next"}, one_loop("1", "3.5")},
          {"next i behaves as a bare next", {"for i = 1 to 2", "next i"}, one_loop("1", "3")},
          {"two consecutive loops",
           {"for i = 1 to 2", "next", "for i = 3 to 4", "next"},
           {i,
            I("LD A,1"),
            I("LD (200),A"),
            "__for1",
            I("LD B,1"),
            I("LD A,(200)"),
            I("ADD A,B"),
            I("LD (200),A"),
            I("LD A,3"),
            I("LD B,A"),
            I("LD A,(200)"),
            I("CP B"),
            I("JR NZ,$+5"),
            I("JP __if1"),
            I("jp __for1"),
            "__if1",
            I("LD A,3"),
            I("LD (200),A"),
            "__for2",
            I("LD B,1"),
            I("LD A,(200)"),
            I("ADD A,B"),
            I("LD (200),A"),
            I("LD A,5"),
            I("LD B,A"),
            I("LD A,(200)"),
            I("CP B"),
            I("JR NZ,$+5"),
            I("JP __if2"),
            I("jp __for2"),
            "__if2"}},
          {"nested loops: the inner next comes first and takes the first if number",
           {"for i = 1 to 2", "for j = 1 to 3", "next", "next"},
           {i,
            I("LD A,1"),
            I("LD (200),A"),
            "__for1",
            "; variabile > j < allocata in  201 ",
            I("LD A,1"),
            I("LD (201),A"),
            "__for2",
            I("LD B,1"),
            I("LD A,(201)"),
            I("ADD A,B"),
            I("LD (201),A"),
            I("LD A,4"),
            I("LD B,A"),
            I("LD A,(201)"),
            I("CP B"),
            I("JR NZ,$+5"),
            I("JP __if1"),
            I("jp __for2"),
            "__if1",
            I("LD B,1"),
            I("LD A,(200)"),
            I("ADD A,B"),
            I("LD (200),A"),
            I("LD A,3"),
            I("LD B,A"),
            I("LD A,(200)"),
            I("CP B"),
            I("JR NZ,$+5"),
            I("JP __if2"),
            I("jp __for1"),
            "__if2"}},
          {"a loop inside two open if blocks",
           {"if 1 = 1", "if 2 = 2", "for i = 1 to 2", "next", "endif", "endif"},
           {I("LD A,1"),
            I("LD B,A"),
            I("LD A,1"),
            I("CP B"),
            I("JR Z,$+5"),
            I("JP __if1"),
            I("LD A,2"),
            I("LD B,A"),
            I("LD A,2"),
            I("CP B"),
            I("JR Z,$+5"),
            I("JP __if2"),
            i,
            I("LD A,1"),
            I("LD (200),A"),
            "__for1",
            I("LD B,1"),
            I("LD A,(200)"),
            I("ADD A,B"),
            I("LD (200),A"),
            I("LD A,3"),
            I("LD B,A"),
            I("LD A,(200)"),
            I("CP B"),
            I("JR NZ,$+5"),
            I("JP __if3"),
            I("jp __for1"),
            "__if3",
            "__if2",
            "__if1"}},
      },
      {"rambottom 200"}, {"; rambottom = 200"});
}

// next compiles the statements "V=V+1", "if V#EXIT" and a jump back; whatever the
// loop variable is called, its lines are those of the statements written out.
TEST(Statements, NextIsTheStatementsItStandsFor) {
  // Some names hold an operator character, so "a-b=a-b+1" is cut in unusual places; next must give
  // the same lines even then. The escaped bytes are the UTF-8 form of an accented letter and check
  // a name outside ASCII.
  for (const std::string name : {"i", "contatore", "x1", "tempo_2", "citt\xC3\xA0", "a-b", "a*b", "x+1"}) {
    SCOPED_TRACE(name);
    // Both compiles start from the same text, which ends inside the open loop. The listings can
    // thus differ only in what next writes and what the written-out statements write.
    const std::string header = src({"declare " + name, "for " + name + " = 1 to 7"});
    const auto with_next = basz80::compile_text(header + src({"next"}));
    // The exit value 8 is the limit 7 plus one. The jump goes through an asm block because that
    // copies "jp __for1" in lower case, as next writes it; a goto would give an upper-case JP. The
    // endif supplies the __if1 line that closes the loop.
    const auto written_out = basz80::compile_text(
        header + src({name + "=" + name + "+1", "if " + name + "#8", "asm", "jp __for1", "endasm", "endif"}));
    // ASSERT leaves the whole test, so after a failure here the names that follow are not tried.
    ASSERT_TRUE(with_next.ok) << with_next.message;
    EXPECT_EQ(split_lines(with_next.listing), split_lines(written_out.listing));
  }
}

// Lines between sub and endsub are collected apart from the main program and listed after it,
// under one heading. A second sub before the endsub does not close the first: its label simply
// follows, so "one" runs on into "two" and they share the RET.
TEST(Statements, JumpsSubroutinesAndHalt) {
  // Slots and label numbers follow the source order, not the order of the listing. In the long row
  // t is declared inside the sub, so "t = 2" in the main program already uses (0) without
  // declaring it, although that line is listed before the variable's comment.
  check({
      {"the worked example",
       {"gosub beep", "end", "sub beep", "gosub tone", "endsub"},
       {I("CALL beep"), I("HALT"), kSubroutines, "beep:", I("CALL tone"), I("RET")}},
      {"goto takes the lower-cased label", {"goto Loop"}, {I("JP loop")}},
      {"bare goto, gosub and sub",
       {"goto", "gosub", "sub", "endsub"},
       {I("JP "), I("CALL "), kSubroutines, ":", I("RET")}},
      {"subs follow the main program in the order of their sub statements",
       {"sub first", "gosub x", "endsub", "gosub first", "sub second", "endsub"},
       {I("CALL first"), kSubroutines, "first:", I("CALL x"), I("RET"), "second:", I("RET")}},
      {"two subs before one endsub",
       {"sub one", "output #1,1", "sub two", "output #2,2", "endsub", "goto one"},
       {I("JP one"), kSubroutines, "one:", I("LD A,1"), I("OUT (1),A"), "two:", I("LD A,2"), I("OUT (2),A"),
        I("RET")}},
      {"endsub without sub writes RET in the main program", {"endsub", "goto x"}, {I("RET"), I("JP x")}},
      {"end in the main program and inside a sub",
       {"end", "sub s", "end", "end", "endsub"},
       {I("HALT"), kSubroutines, "s:", I("HALT"), I("HALT"), I("RET")}},
      {"every statement between sub and endsub lands in the subroutine section",
       {"goto main", "sub s", "rem corpo", "declare t", "t = 1", "if t = 1", "endif",
        "dentro:", "for t = 1 to 2", "next", "asm", "nop", "endasm", "endsub", "main:", "t = 2"},
       {I("JP main"),  "main:",        I("LD A,2"),   I("LD (0),A"),
        kSubroutines,  "s:",           "; corpo",     "; variabile > t < allocata in  0 ",
        I("LD A,1"),   I("LD (0),A"),  I("LD A,1"),   I("LD B,A"),
        I("LD A,(0)"), I("CP B"),      I("JR Z,$+5"), I("JP __if1"),
        "__if1",       "dentro:",      I("LD A,1"),   I("LD (0),A"),
        "__for1",      I("LD B,1"),    I("LD A,(0)"), I("ADD A,B"),
        I("LD (0),A"), I("LD A,3"),    I("LD B,A"),   I("LD A,(0)"),
        I("CP B"),     I("JR NZ,$+5"), I("JP __if2"), I("jp __for1"),
        "__if2",       I("nop"),       I("RET")}},
  });
}

// The statements here produce layout and comments more than code. start writes the stack address
// from the ramtop in force at that point, or 0 when none was given, and may be repeated. A ramtop
// or rambottom whose text is not a number is still echoed in its comment but counts as 0, so the
// first variable after "rambottom base" sits at 0.
TEST(Statements, LabelsCommentsAsmAndMemoryDirectives) {
  // Inside asm a line with a colon anywhere starts in the first column, as if it held a label;
  // even the quoted one in "ld a,':'" counts. Other lines are indented and empty ones stay empty.
  // The block ends at a line that is endasm alone after trimming and folding, so "EndAsm ; fine"
  // is copied. Folding follows quotes within one line: the apostrophe in "; Don't Care" opens a
  // quote and keeps the capital C, an unclosed quote lasts to the line end, and an apostrophe
  // between double quotes opens nothing.
  check({
      {"a label statement", {"loop:"}, {"loop:"}},
      {"comments keep inner blanks and are lower-cased",
       {"rem Hello  World", "' Note"},
       {"; hello  world", "; note"}},
      {"rem and ' alone on their line", {"rem", "'"}, {"; ", "; "}},
      {"start without ramtop", {"start"}, {"_inizio:", I("LD SP,0")}},
      {"ramtop, then start twice",
       {"ramtop 1000", "start", "start"},
       {"; ramtop = 1000", "_inizio:", I("LD SP,1000"), "_inizio:", I("LD SP,1000")}},
      {"a negative ramtop keeps its minus sign",
       {"ramtop -2", "start"},
       {"; ramtop = -2", "_inizio:", I("LD SP,-2")}},
      {"directives that are no numbers show their text and give 0",
       {"ramtop top", "rambottom base", "start", "declare x"},
       {"; ramtop = top", "; rambottom = base", "_inizio:", I("LD SP,0"),
        "; variabile > x < allocata in  0 "}},
      {"an asm block is copied folded, trimmed, never compiled",
       {"declare y", "asm this text is ignored", "  LD A,5  ", "", "   ", "loop: nop", "ld a,':'", "x = y",
        "EndAsm ; fine", "asm", "  ENDASM  ", "goto loop"},
       {"; variabile > y < allocata in  0 ", I("ld a,5"), "", "", "loop: nop", "ld a,':'", I("x = y"),
        I("endasm ; fine"), I("asm"), I("JP loop")}},
      {"case is kept between quotes in an asm block, folded elsewhere",
       {"asm", "LD A,'O'", "DB \"OK\",'X'", "DB \"Open", "Ld A,\"it's\" ; Fine", "; Don't Care", "\tLD B,C\t",
        "\tENDASM"},
       {I("ld a,'O'"), I("db \"OK\",'X'"), I("db \"Open"), I("ld a,\"it's\" ; fine"), I("; don't Care"),
        I("ld b,c")}},
      {"an asm block inside a sub goes with the sub",
       {"sub s", "asm", "nop", "endasm", "endsub"},
       {kSubroutines, "s:", I("nop"), I("RET")}},
      {"a stray endasm produces nothing", {"endasm"}, {}},
  });
}

// The data passes through A in both directions. The port is copied as text and not looked up, so
// "#x" writes (x) even though x is declared, while the operand after the comma follows the usual
// rule. Unlike an assignment, input does not declare its target: y stays a bare name in the output
// that follows.
TEST(Statements, PortInputAndOutput) {
  check(
      {
          {"input #10,x", {"input #10,x"}, {I("IN A,(10)"), I("LD (200),A")}},
          {"output #11,x", {"output #11,x"}, {I("LD A,(200)"), I("OUT (11),A")}},
          {"output #11,7", {"output #11,7"}, {I("LD A,7"), I("OUT (11),A")}},
          {"input into an undeclared name writes the name and declares nothing",
           {"input #10,y", "output #11,y"},
           {I("IN A,(10)"), I("LD (y),A"), I("LD A,y"), I("OUT (11),A")}},
          {"blanks, a missing blank before # and a missing # make no difference",
           {"input # 10 , x", "input#10,x", "input 10,x", "OUTPUT #1, X"},
           {I("IN A,(10)"), I("LD (200),A"), I("IN A,(10)"), I("LD (200),A"), I("IN A,(10)"), I("LD (200),A"),
            I("LD A,(200)"), I("OUT (1),A")}},
          {"a port named like a variable is written as the name",
           {"output #x,1"},
           {I("LD A,1"), I("OUT (x),A")}},
          {"only the first comma splits", {"output #11,a,b"}, {I("LD A,a,b"), I("OUT (11),A")}},
          {"an empty operand is the lowest free slot", {"input #10,"}, {I("IN A,(10)"), I("LD (201),A")}},
      },
      kX, kXListing);
}

// Rotating happens in A, between a load and a store of the same address. RLCA and RRCA bring the
// bit that falls out back in at the other end: 10000001 becomes 00000011 to the left and 11000000
// to the right. The blanks inside the parentheses differ between rotate, "( 200 )", and wait, "(
// 200)", and both forms are compared exactly.
TEST(Statements, RotateAndWait) {
  // The count is lowered by one before the call. "wait 1" therefore enters _wait with A at 0, and
  // the CP 0 after the first pass sends it to the RET; without that check DEC A would turn 0 into
  // 255 and the delay would go on. The routine is added once, however many waits the program
  // holds.
  check(
      {
          {"rotate x,l", {"rotate x,l"}, {I("LD A,( 200 )"), I("RLCA"), I("LD ( 200 ),A")}},
          {"rotate x,r", {"rotate x,r"}, {I("LD A,( 200 )"), I("RRCA"), I("LD ( 200 ),A")}},
          {"upper case is folded before the direction test",
           {"ROTATE X,L"},
           {I("LD A,( 200 )"), I("RLCA"), I("LD ( 200 ),A")}},
          {"blanks around the comma are trimmed",
           {"rotate x, l", "rotate x ,l", "rotate x , r"},
           {I("LD A,( 200 )"), I("RLCA"), I("LD ( 200 ),A"), I("LD A,( 200 )"), I("RLCA"), I("LD ( 200 ),A"),
            I("LD A,( 200 )"), I("RRCA"), I("LD ( 200 ),A")}},
          {"any direction but l rotates right",
           {"rotate x,left", "rotate x,"},
           {I("LD A,( 200 )"), I("RRCA"), I("LD ( 200 ),A"), I("LD A,( 200 )"), I("RRCA"),
            I("LD ( 200 ),A")}},
          {"rotate of an undeclared name declares nothing",
           {"rotate y,l", "output #1,y"},
           {I("LD A,(y)"), I("RLCA"), I("LD (y),A"), I("LD A,y"), I("OUT (1),A")}},
          {"wait 50", {"wait 50"}, cat({I("LD A,50"), I("DEC A"), I("CALL _wait")}, kDelay)},
          {"wait x", {"wait x"}, cat({I("LD A,( 200)"), I("DEC A"), I("CALL _wait")}, kDelay)},
          {"wait alone is the lowest free slot",
           {"wait"},
           cat({I("LD A,( 201)"), I("DEC A"), I("CALL _wait")}, kDelay)},
          {"two waits, one delay routine",
           {"wait 1", "wait x"},
           cat({I("LD A,1"), I("DEC A"), I("CALL _wait"), I("LD A,( 200)"), I("DEC A"), I("CALL _wait")},
               kDelay)},
      },
      kX, kXListing);
}

// Support routines are appended when the program is complete, and just those that were used. Their
// place is fixed and does not depend on which one was needed first.
TEST(Statements, SupportRoutines) {
  const std::string x = "; variabile > x < allocata in  0 ";
  // The long row uses division first, then multiplication, then the delay, which is the reverse of
  // the expected order. A compiler that appended routines in the order of their use would fail
  // here. The nested cat calls spell out the fixed order, and the last row shows that a routine
  // needed only inside a sub still comes after the whole subroutine section.
  check({
      {"no routine used: the end directive follows the program", {"rem nulla"}, {"; nulla"}},
      {"each routine once, in the order delay, multiplication, division",
       {"x=6/2", "x=2*3", "wait 1", "wait 2", "x=1*1", "x=9/3"},
       cat(cat(cat({x,
                    I("LD HL,6"),
                    I("LD D,2"),
                    I("CALL _div88"),
                    I("LD (0),A"),
                    I("LD DE,2"),
                    I("LD BC,3"),
                    I("CALL _mtp88"),
                    I("LD (0),A"),
                    I("LD A,1"),
                    I("DEC A"),
                    I("CALL _wait"),
                    I("LD A,2"),
                    I("DEC A"),
                    I("CALL _wait"),
                    I("LD DE,1"),
                    I("LD BC,1"),
                    I("CALL _mtp88"),
                    I("LD (0),A"),
                    I("LD HL,9"),
                    I("LD D,3"),
                    I("CALL _div88"),
                    I("LD (0),A")},
                   kDelay),
               kMultiply),
           kDivide)},
      {"only a division",
       {"x=6/2"},
       cat({x, I("LD HL,6"), I("LD D,2"), I("CALL _div88"), I("LD (0),A")}, kDivide)},
      {"a wait inside a sub: the routine follows the subroutine section",
       {"sub s", "wait 3", "endsub"},
       cat({kSubroutines, "s:", I("LD A,3"), I("DEC A"), I("CALL _wait"), I("RET")}, kDelay)},
  });
}

// These rows fix how a line is cut into keyword and argument. Blanks and tabs at both ends are
// dropped, but inside the line only a blank ends the keyword: in "goto \tx" the tab stays part of
// the target.
TEST(Statements, LineScanner) {
  const std::string x = "; variabile > x < allocata in  0 ";
  // The first word decides before the = does: "end x=1" is a halt, whereas "#x=1" and "'x=1" begin
  // with no known word and become assignments to oddly named variables. A comment sign needs a
  // blank or the line end after it, so "'commento" gives nothing. A label must end the first word
  // or be cut off at its colon: "uno:nop" keeps the label, "due: nop" gives no line at all.
  check({
      {"keywords and names in any case",
       {"DECLARE Abc", "ABC = 5", "GoTo Loop"},
       {"; variabile > abc < allocata in  0 ", I("LD A,5"), I("LD (0),A"), I("JP loop")}},
      {"leading blanks are ignored", {"    goto x"}, {I("JP x")}},
      {"tabs and blanks at both ends are indentation",
       {"\tgoto x", " \t goto y\t ", "\tx = 5\t", "\trem  a\tb \t"},
       {I("JP x"), I("JP y"), x, I("LD A,5"), I("LD (0),A"), "; a\tb"}},
      {"a tab inside a line stays a character", {"goto \tx"}, {I("JP \tx")}},
      {"keyword-only lines with a tab after them",
       {"for i = 1 to 2", "next\t"},
       {"; variabile > i < allocata in  0 ", I("LD A,1"), I("LD (0),A"), "__for1", I("LD B,1"), I("LD A,(0)"),
        I("ADD A,B"), I("LD (0),A"), I("LD A,3"), I("LD B,A"), I("LD A,(0)"), I("CP B"), I("JR NZ,$+5"),
        I("JP __if1"), I("jp __for1"), "__if1"}},
      {"empty and all-blank lines produce nothing", {"", "   ", ""}, {}},
      {"a keyword followed by blanks only has an empty argument", {"rem   ", "end  "}, {"; ", I("HALT")}},
      {"output written directly before # splits at the #", {"output#1,5"}, {I("LD A,5"), I("OUT (1),A")}},
      {"a line beginning with #: nothing, or an assignment when it holds =",
       {"#1", "#x=1"},
       {"; variabile > #x < allocata in  0 ", I("LD A,1"), I("LD (0),A")}},
      {"text directly after a label's colon is dropped", {"uno:nop"}, {"uno:"}},
      {"a label followed by a blank: a blank before text splits, a trailing one is trimmed",
       {"due: nop", "tre: ", "quattro:\t"},
       {"tre:", "quattro:"}},
      {"' directly before the text: nothing, or an assignment when it holds =",
       {"'commento", "'x=1"},
       {"; variabile > 'x < allocata in  0 ", I("LD A,1"), I("LD (0),A")}},
      {"end if is the halt statement, and so is end with an =",
       {"end if", "end x=1"},
       {I("HALT"), I("HALT")}},
      {"implicit assignment with and without blanks",
       {"x=1", "x = 2"},
       {x, I("LD A,1"), I("LD (0),A"), I("LD A,2"), I("LD (0),A")}},
      {"an unknown keyword without = produces nothing", {"print x"}, {}},
  });
}

// A single string mixes LF, CR and CR LF, and each of them must separate two statements. The last
// line starts with a byte order mark; away from the start of the text it is an ordinary part of
// the word, so "goto d" is not recognised and is absent from the expected lines.
TEST(Statements, EveryLineEndEndsALine) {
  const basz80::CompileResult result = basz80::compile_text("goto a\ngoto b\rgoto c\r\n\xEF\xBB\xBFgoto d\n");
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(without_end(split_lines(result.listing)), (Lines{I("JP a"), I("JP b"), I("JP c")}));
}

// If the mark were kept, the first word would not be rambottom and x would land at 0; the address
// 32768 proves it was dropped. In the literal, "\xBF" ends where it does because r is not a hex
// digit. A first word starting with a letter from a to f would be swallowed by the escape.
TEST(Statements, ByteOrderMarkAtTheStartIsSkipped) {
  const basz80::CompileResult result =
      basz80::compile_text("\xEF\xBB\xBFrambottom 32768\r\nx = 1\r\ngoto\r\n");
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(without_end(split_lines(result.listing)),
            (Lines{"; rambottom = 32768", "; variabile > x < allocata in  32768 ", I("LD A,1"),
                   I("LD (32768),A"), I("JP ")}));
}

// The counterpart of Row for programs that must be refused. Here the message is compared in full,
// with file name and line number, so the wording is part of what is tested.
struct FailureRow {
  const char* name;
  Lines source;
  std::string message;
  Lines listing;  // the whole listing: the lines completed before the failing statement
};

// The rows put valid statements before the faulty one to show that compiling stops there but keeps
// what was already written. Nothing after the failing statement is listed, and neither is the end
// directive.
TEST(Statements, Failures) {
  // Lines are counted from 1, and a block left open is reported at the line that opened it: the
  // asm and sub rows both say 2 although the text goes on. The two differ in what remains. The asm
  // lines were already part of the main program and stay, while the open sub is dropped as a whole
  // and its wait brings in no delay routine. In the "and to" row the variable comment stays
  // because the target is declared before the operands are examined.
  const std::vector<FailureRow> rows = {
      {"output without a comma",
       {"rambottom 200", "declare a", "output #1 a", "goto x"},
       "prog.bas:3: errore: manca \",\" nell'istruzione output",
       {"; rambottom = 200", "; variabile > a < allocata in  200 "}},
      {"input without a comma",
       {"goto x", "input #1 a"},
       "prog.bas:2: errore: manca \",\" nell'istruzione input",
       {I("JP x")}},
      {"rotate without a comma", {"rotate a"}, "prog.bas:1: errore: manca \",\" nell'istruzione rotate", {}},
      {"let without =",
       {"x = 1", "let y 2"},
       "prog.bas:2: errore: manca \"=\" nell'assegnazione",
       {"; variabile > x < allocata in  0 ", I("LD A,1"), I("LD (0),A")}},
      {"static without =", {"static k 5"}, "prog.bas:1: errore: manca \"=\" nell'istruzione static", {}},
      {"for without =", {"for i 1 to 10"}, "prog.bas:1: errore: manca \"=\" nell'istruzione for", {}},
      {"for without to",
       {"goto x", "for i = 1"},
       "prog.bas:2: errore: manca la parola \"to\" nell'istruzione for",
       {I("JP x")}},
      {"for with to not between blanks",
       {"for i=1to 5"},
       "prog.bas:1: errore: manca la parola \"to\" nell'istruzione for",
       {}},
      {"for whose = stands after to",
       {"for i to 5 = 1"},
       "prog.bas:1: errore: manca \"=\" prima di \"to\" nell'istruzione for",
       {}},
      {"a word operator with nothing after it: the declaration written before stays",
       {"for x = a and to 5"},
       "prog.bas:1: errore: manca l'operando dopo \"and\"",
       {"; variabile > x < allocata in  0 "}},
      {"if without a relation",
       {"if a"},
       "prog.bas:1: errore: manca l'operatore di confronto (=, >, <, #) nell'istruzione if",
       {}},
      {"else with no open if",
       {"goto x", "else"},
       "prog.bas:2: errore: else senza un blocco if aperto",
       {I("JP x")}},
      {"endif after the block was closed",
       {"if a = 1", "endif", "endif"},
       "prog.bas:3: errore: endif senza un blocco if aperto",
       {I("LD A,1"), I("LD B,A"), I("LD A,a"), I("CP B"), I("JR Z,$+5"), I("JP __if1"), "__if1"}},
      {"next with no open for", {"next"}, "prog.bas:1: errore: next senza un ciclo for aperto", {}},
      {"asm never closed: the block's lines are kept",
       {"goto x", "asm", "nop", ""},
       "prog.bas:2: errore: blocco asm non chiuso da endasm",
       {I("JP x"), I("nop"), ""}},
      {"sub never closed: only the main program is kept",
       {"gosub s", "sub s", "wait 1"},
       "prog.bas:2: errore: sub \"s\" non chiusa da endsub alla fine del sorgente",
       {I("CALL s")}},
  };
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    const basz80::CompileResult result = basz80::compile_text(src(row.source));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, row.message);
    // The listing is compared without without_end, which would report a failure here because a
    // stopped compile writes no end directive. A row with an empty list expects no lines at all.
    EXPECT_EQ(split_lines(result.listing), row.listing);
  }
}

}  // namespace
