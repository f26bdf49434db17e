// Whole programs, compiled, assembled with pasmo and run on the emulated Z80. Every
// check is something a BASIC user can see: variable bytes in RAM (from 32768 on, in
// declaration order), the bytes written to ports, and the time the program took.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"

namespace basz80::e2e {
namespace {

constexpr std::uint16_t A = variables_base;  // first declared variable

// ---------------------------------------------------------------- assignments

struct Assignment {
  int a;
  int b;
  const char* expression;  // assigned to x
  int x;
};

// a, b, x and a sentinel s: the operands stay intact and the store writes one byte.
void check_assignments(const std::vector<Assignment>& cases) {
  for (const Assignment& c : cases) {
    SCOPED_TRACE(std::string("a=") + std::to_string(c.a) + " b=" + std::to_string(c.b) +
                 " x = " + c.expression);
    const Outcome run = run_basic(program({"a", "b", "x", "s"}, "s = 99\na = " + std::to_string(c.a) +
                                                                    "\nb = " + std::to_string(c.b) +
                                                                    "\nx = " + c.expression + "\n"));
    ASSERT_TRUE(ran_to_halt(run));
    EXPECT_EQ(run.bytes(A, 4), (std::vector<int>{c.a, c.b, c.x, 99})) << run.describe();
  }
}

TEST(Assignment, CopiesAndLiterals) {
  check_assignments({
      {7, 0, "a", 7},
      {0, 0, "255", 255},
      {9, 0, "0", 0},
      {1, 2, "b", 2},
  });
}

TEST(Assignment, LetAndUndeclaredNames) {
  // `let` is optional; an undeclared target gets the next free address.
  const Outcome run = run_basic(program({"a", "b"}, "let a = 5\nb = 6\nz = a + b\nlet w = z - 1\n"));
  ASSERT_TRUE(ran_to_halt(run));
  EXPECT_EQ(run.bytes(A, 4), (std::vector<int>{5, 6, 11, 10})) << run.describe();
}

TEST(Assignment, AdditionWrapsAroundAt256) {
  check_assignments({
      {17, 25, "a + b", 42},
      {200, 100, "a + b", 44},
      {255, 1, "a + b", 0},
      {255, 255, "a + b", 254},
      {0, 0, "a + b", 0},
      {250, 0, "a + 10", 4},
      {0, 3, "253 + b", 0},
  });
}

TEST(Assignment, SubtractionWrapsAroundBelowZero) {
  check_assignments({
      {100, 58, "a - b", 42},
      {3, 5, "a - b", 254},
      {0, 1, "a - b", 255},
      {0, 255, "a - b", 1},
      {255, 255, "a - b", 0},
      {10, 0, "a - 11", 255},
      {0, 56, "200 - b", 144},
  });
}

TEST(Assignment, BitwiseOperators) {
  check_assignments({
      {240, 60, "a and b", 48},
      {255, 0, "a and b", 0},
      {255, 255, "a and b", 255},
      {171, 0, "a and 15", 11},
      {240, 15, "a or b", 255},
      {0, 0, "a or b", 0},
      {160, 10, "a or b", 170},
      {1, 0, "a or 128", 129},
      {255, 255, "a xor b", 0},
      {170, 85, "a xor b", 255},
      {240, 60, "a xor b", 204},
      {15, 0, "a xor 255", 240},
  });
}

TEST(Assignment, MultiplicationKeepsTheLowByte) {
  // The operands are neighbours in RAM, so the 16-bit loads of the multiply routine
  // pick up a nonzero high byte; only the low byte of the product may come out.
  check_assignments({
      {12, 11, "a * b", 132},
      {255, 255, "a * b", 1},  // 65025 = FE01h
      {16, 16, "a * b", 0},
      {2, 128, "a * b", 0},
      {255, 1, "a * b", 255},
      {0, 200, "a * b", 0},
      {200, 0, "a * b", 0},
      {13, 0, "a * 20", 4},  // 260
      {0, 9, "7 * b", 63},
  });
}

TEST(Assignment, DivisionTruncates) {
  check_assignments({
      {100, 10, "a / b", 10},
      {200, 7, "a / b", 28},
      {7, 200, "a / b", 0},
      {255, 1, "a / b", 255},
      {255, 255, "a / b", 1},
      {0, 5, "a / b", 0},
      {255, 16, "a / b", 15},
      {254, 2, "a / b", 127},
      {200, 0, "a / 7", 28},
      {255, 0, "a / 128", 1},
      {0, 9, "100 / b", 11},
  });
}

TEST(Assignment, DivisionByZero) {
  // A zero divisor is not an error. Subtracting zero never borrows, so the
  // shift-subtract routine sets all eight quotient bits: the result is always 255.
  check_assignments({
      {200, 0, "a / b", 255},
      {0, 0, "a / b", 255},
      {5, 0, "a / 0", 255},
  });
}

// ---------------------------------------------------------------- if / else

struct Relation {
  int a;
  int b;
  const char* condition;
  bool taken;
};

TEST(If, EveryRelationBothWays) {
  // Comparisons are unsigned: 200 > 100 holds although 200 is negative as a signed byte.
  const std::vector<Relation> cases = {
      {5, 5, "a = b", true},      {5, 6, "a = b", false},  {0, 0, "a = b", true},
      {7, 0, "a = 7", true},      {8, 0, "a = 7", false},  {200, 100, "a > b", true},
      {100, 200, "a > b", false}, {5, 5, "a > b", false},  {128, 0, "a > 127", true},
      {127, 0, "a > 127", false}, {0, 255, "a < b", true}, {255, 0, "a < b", false},
      {5, 5, "a < b", false},     {2, 0, "a < 3", true},   {3, 0, "a < 3", false},
      {5, 6, "a # b", true},      {5, 5, "a # b", false},  {0, 0, "a # 255", true},
      {255, 0, "a # 255", false},
  };
  for (const Relation& c : cases) {
    SCOPED_TRACE(std::string("a=") + std::to_string(c.a) + " b=" + std::to_string(c.b) + " if " +
                 c.condition);
    const std::string head =
        "a = " + std::to_string(c.a) + "\nb = " + std::to_string(c.b) + "\nif " + c.condition + "\n";
    // With else: exactly one branch runs. Without: the body runs or is skipped, and
    // the code after endif always runs.
    const Outcome with_else = run_basic(program({"a", "b", "r"}, head + "r = 2\nelse\nr = 3\nendif\n"));
    const Outcome without_else =
        run_basic(program({"a", "b", "r", "t"}, "r = 1\n" + head + "r = 2\nendif\nt = 9\n"));
    ASSERT_TRUE(ran_to_halt(with_else));
    ASSERT_TRUE(ran_to_halt(without_else));
    EXPECT_EQ(with_else.at(A + 2), c.taken ? 2 : 3) << with_else.describe();
    EXPECT_EQ(without_else.bytes(A + 2, 2), (std::vector<int>{c.taken ? 2 : 1, 9}))
        << without_else.describe();
    EXPECT_EQ(with_else.bytes(A, 2), (std::vector<int>{c.a, c.b}));  // compared, not changed
  }
}

TEST(If, NestsFourDeep) {
  const std::string body = R"(r = 0
t = 0
if a > 1
  if b > 2
    if c > 3
      if d > 4
        r = 4
      else
        r = 5
      endif
      t = t + 1
    else
      r = 3
    endif
    t = t + 10
  endif
  t = t + 100
else
  r = 1
endif
)";
  struct Case {
    int a, b, c, d;
    int r, t;
  };
  const std::vector<Case> cases = {
      {0, 9, 9, 9, 1, 0},   {2, 0, 9, 9, 0, 100}, {2, 3, 0, 9, 3, 110},
      {2, 3, 4, 0, 5, 111}, {2, 3, 4, 5, 4, 111},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("a=" + std::to_string(c.a) + " b=" + std::to_string(c.b) + " c=" + std::to_string(c.c) +
                 " d=" + std::to_string(c.d));
    const std::string set = "a = " + std::to_string(c.a) + "\nb = " + std::to_string(c.b) +
                            "\nc = " + std::to_string(c.c) + "\nd = " + std::to_string(c.d) + "\n";
    const Outcome run = run_basic(program({"a", "b", "c", "d", "r", "t"}, set + body));
    ASSERT_TRUE(ran_to_halt(run));
    EXPECT_EQ(run.bytes(A + 4, 2), (std::vector<int>{c.r, c.t})) << run.describe();
  }
}

TEST(If, SequentialBlocksAtTheSameDepth) {
  // Label numbering must keep sibling blocks apart, including after a nested one.
  const Outcome run = run_basic(program({"a", "r", "s", "t"}, R"(a = 3
if a = 3
  r = 1
  if a > 5
    r = 2
  endif
endif
if a < 3
  s = 1
else
  s = 2
endif
if a # 0
  t = 7
endif
)"));
  ASSERT_TRUE(ran_to_halt(run));
  EXPECT_EQ(run.bytes(A, 4), (std::vector<int>{3, 1, 2, 7})) << run.describe();
}

// ---------------------------------------------------------------- for / next

struct Loop {
  int from;
  int to;
  int count;  // iterations mod 256
  int sum;    // sum of i over the iterations, mod 256
  int after;  // i after the loop
  std::size_t outputs;
  int first_output;
  int last_output;
};

TEST(For, CountsSumsAndTheFinalValue) {
  // The body runs first with the start value; the loop ends when i reaches limit+1
  // (mod 256). A start above the limit therefore wraps through 255 and 0.
  const std::vector<Loop> cases = {
      // from, to, count, sum, i after, outputs, first, last
      {1, 10, 10, 55, 11, 10, 1, 10},     {0, 0, 1, 0, 1, 1, 0, 0},
      {1, 255, 255, 128, 0, 255, 1, 255},  // 32640 = 7F80h
      {250, 255, 6, 235, 0, 6, 250, 255},  // 1515 = 5EBh
      {5, 3, 255, 124, 4, 255, 5, 3},      // every value but 4: 32636 = 7F7Ch
      {4, 3, 0, 128, 4, 256, 4, 3},        // all 256 values
  };
  for (const Loop& c : cases) {
    SCOPED_TRACE("for i = " + std::to_string(c.from) + " to " + std::to_string(c.to));
    const Outcome run = run_basic(
        program({"i", "n", "s"}, "n = 0\ns = 0\nfor i = " + std::to_string(c.from) + " to " +
                                     std::to_string(c.to) + "\nn = n + 1\ns = s + i\noutput #1, i\nnext\n"));
    ASSERT_TRUE(ran_to_halt(run));
    EXPECT_EQ(run.bytes(A, 3), (std::vector<int>{c.after, c.count, c.sum})) << run.describe();
    const std::vector<int> seen = run.written_to(1);
    ASSERT_EQ(seen.size(), c.outputs);
    EXPECT_EQ(seen.front(), c.first_output);
    EXPECT_EQ(seen.back(), c.last_output);
  }
}

TEST(For, OneToTenVisitsEachValueInOrder) {
  const Outcome run = run_basic(program({"i"}, "for i = 1 to 10\noutput #1, i\nnext\n"));
  ASSERT_TRUE(ran_to_halt(run));
  EXPECT_EQ(run.written_to(1), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(For, NestedLoopsWithAnIfInside) {
  const Outcome run = run_basic(program({"i", "j", "n", "d"}, R"(n = 0
d = 0
for i = 1 to 3
  for j = 1 to 4
    n = n + 1
    if i = j
      d = d + 1
      output #2, j
    endif
  next
next
)"));
  ASSERT_TRUE(ran_to_halt(run));
  EXPECT_EQ(run.bytes(A, 4), (std::vector<int>{4, 5, 12, 3})) << run.describe();
  EXPECT_EQ(run.written_to(2), (std::vector<int>{1, 2, 3}));
}

// ---------------------------------------------------------------- goto / gosub

TEST(Jumps, GotoBackwardAndForward) {
  const Outcome run = run_basic(program({"n", "x"}, R"(n = 0
x = 1
again:
n = n + 1
if n < 5
  goto again
endif
goto skip
x = 2
skip:
)"));
  ASSERT_TRUE(ran_to_halt(run));
  EXPECT_EQ(run.bytes(A, 2), (std::vector<int>{5, 1})) << run.describe();
}

TEST(Jumps, GosubCallsSubsAndReturns) {
  // Subs come after `end`; one calls another. SP back at ramtop means every call returned.
  const Outcome run = run_basic(program({"a", "n", "x"}, R"(a = 5
n = 0
gosub twice
gosub twice
x = a
gosub count
)",
                                        R"(sub twice
a = a + a
gosub count
endsub
sub count
n = n + 1
output #3, n
endsub
)"));
  ASSERT_TRUE(ran_to_halt(run));
  EXPECT_EQ(run.bytes(A, 3), (std::vector<int>{20, 3, 20})) << run.describe();
  EXPECT_EQ(run.written_to(3), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(run.sp, 65000);
}

// ---------------------------------------------------------------- ports

TEST(Ports, InputStoresWhatThePortDelivers) {
  RunSetup setup;
  setup.inputs = {{5, {17, 250}}, {7, {0}}, {255, {128}}, {0, {1}}};
  const Outcome run = run_basic(program({"a", "b", "c", "d", "e"}, R"(input #5, a
input #5, b
input #7, c
input #255, d
input #0, e
)"),
                                setup);
  ASSERT_TRUE(ran_to_halt(run));
  EXPECT_EQ(run.bytes(A, 5), (std::vector<int>{17, 250, 0, 128, 1})) << run.describe();
  EXPECT_EQ(run.reads, (std::vector<PortAccess>{{5, 17}, {5, 250}, {7, 0}, {255, 128}, {0, 1}}));
  EXPECT_TRUE(run.outputs.empty());
}

TEST(Ports, OutputWritesVariablesAndLiteralsInOrder) {
  const Outcome run = run_basic(program({"a", "c"}, R"(a = 17
c = 0
output #9, a
output #9, 200
output #10, c
output #0, 255
output #255, a
)"));
  ASSERT_TRUE(ran_to_halt(run));
  EXPECT_EQ(run.outputs, (std::vector<PortAccess>{{9, 17}, {9, 200}, {10, 0}, {0, 255}, {255, 17}}));
  EXPECT_TRUE(run.reads.empty());
}

TEST(Ports, EchoLoop) {
  // A typical use: read a byte, transform it, write it back out.
  RunSetup setup;
  setup.inputs = {{1, {1, 2, 3, 4}}};
  const Outcome run = run_basic(program({"i", "v"}, R"(for i = 1 to 4
input #1, v
v = v * 3
output #2, v
next
)"),
                                setup);
  ASSERT_TRUE(ran_to_halt(run));
  EXPECT_EQ(run.written_to(2), (std::vector<int>{3, 6, 9, 12}));
}

// ---------------------------------------------------------------- rotate

TEST(Rotate, CircularLeftAndRight) {
  struct Case {
    int value;
    const char* statement;
    int result;
  };
  const std::vector<Case> cases = {
      {0x81, "rotate x,l", 0x03},
      {0x80, "rotate x,l", 0x01},
      {0x55, "rotate x,l", 0xAA},
      {0x00, "rotate x,l", 0x00},
      {0x81, "rotate x,r", 0xC0},
      {0x01, "rotate x,r", 0x80},
      {0xAA, "rotate x,r", 0x55},
      {0xFF, "rotate x,r", 0xFF},
      // Blanks around the comma are trimmed.
      {0x01, "rotate x, l", 0x02},
      {0x01, "rotate x , r", 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " " + c.statement);
    const Outcome run =
        run_basic(program({"x", "s"}, "s = 99\nx = " + std::to_string(c.value) + "\n" + c.statement + "\n"));
    ASSERT_TRUE(ran_to_halt(run));
    EXPECT_EQ(run.bytes(A, 2), (std::vector<int>{c.result, 99})) << run.describe();
  }
}

TEST(Rotate, EightStepsComeBackHome) {
  const Outcome run = run_basic(program({"i", "x", "y"}, R"(x = 75
y = 75
for i = 1 to 8
  rotate x,l
  rotate y,r
  output #1, x
next
)"));
  ASSERT_TRUE(ran_to_halt(run));
  EXPECT_EQ(run.bytes(A + 1, 2), (std::vector<int>{75, 75})) << run.describe();
  EXPECT_EQ(run.written_to(1), (std::vector<int>{150, 45, 90, 180, 105, 210, 165, 75}));
}

// ---------------------------------------------------------------- many variables

TEST(Variables, FourteenDeclaredPlusOneImplicit) {
  // Each name has its own byte, in declaration order, whatever its length.
  const std::vector<std::string> names = {"apple", "b",   "cat", "d",    "egg", "f",   "gum",
                                          "h",     "ink", "jam", "lime", "m",   "nut", "oak"};
  std::string body;
  for (std::size_t k = 0; k < names.size(); ++k) {
    body += names[k] + " = " + std::to_string(10 * (k + 1)) + "\n";
  }
  body += "oak = cat + nut\nm = lime - ink\nzed = oak + b\napple = zed\n";
  const Outcome run = run_basic(program(names, body));
  ASSERT_TRUE(ran_to_halt(run));
  EXPECT_EQ(run.bytes(A, 15),
            (std::vector<int>{180, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 20, 130, 160, 180}))
      << run.describe();
}

// ---------------------------------------------------------------- wait

std::uint64_t time_of(const std::string& body) {
  const Outcome run = run_basic(program({"n"}, body), RunSetup{{}, 0xFF, 100'000'000});
  EXPECT_TRUE(ran_to_halt(run));
  return run.tstates;
}

TEST(Wait, DelayGrowsWithTheCount) {
  const std::uint64_t t1 = time_of("wait 1\n");
  const std::uint64_t t2 = time_of("wait 2\n");
  const std::uint64_t t3 = time_of("wait 3\n");
  const std::uint64_t t10 = time_of("wait 10\n");
  const std::uint64_t t50 = time_of("wait 50\n");
  const std::uint64_t t255 = time_of("wait 255\n");
  const std::uint64_t t0 = time_of("wait 0\n");
  // Count N runs max(1, N-1) delay units, and 0 counts as 256. Counts 1 and 2 both
  // run one unit; 2 costs 14 T-states more for the DEC A / JP NZ that ends the loop,
  // while 1 leaves through the CP 0 test. Every further step adds one whole unit.
  EXPECT_EQ(t2 - t1, 14U);
  EXPECT_LT(t2, t3);
  EXPECT_LT(t3, t10);
  EXPECT_LT(t10, t50);
  EXPECT_LT(t50, t255);
  EXPECT_LT(t255, t0);
  const std::uint64_t unit = t3 - t2;
  // 96 x 11 inner turns plus the count bookkeeping: about 4.8 ms at 3.5 MHz.
  EXPECT_EQ(unit, 16838U);
  EXPECT_EQ(t10 - t3, 7 * unit);
  EXPECT_EQ(t50 - t10, 40 * unit);
  EXPECT_EQ(t0 - t255, unit);
}

TEST(Wait, VariableCountMatchesTheLiteral) {
  // Loading the count from RAM costs a few T-states more than a literal, but the
  // delay itself is the same.
  const std::uint64_t v3 = time_of("n = 3\nwait n\n");
  const std::uint64_t v10 = time_of("n = 10\nwait n\n");
  EXPECT_EQ(v10 - v3, time_of("wait 10\n") - time_of("wait 3\n"));
}

// ---------------------------------------------------------------- odds and ends

TEST(Program, AsmBlocksAndUpperCaseKeywords) {
  const Outcome run = run_basic(program({"a", "b", "i"}, R"(LET A = 40
FOR I = 1 TO 2
A = A + 1
NEXT
asm
  ld a,(32768)
  ld (32769),a
endasm
IF B = 42
OUTPUT #4, B
ENDIF
)"));
  ASSERT_TRUE(ran_to_halt(run));
  EXPECT_EQ(run.bytes(A, 3), (std::vector<int>{42, 42, 3})) << run.describe();
  EXPECT_EQ(run.written_to(4), (std::vector<int>{42}));
}

}  // namespace
}  // namespace basz80::e2e
