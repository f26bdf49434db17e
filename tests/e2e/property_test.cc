// Random programs checked against a reference evaluator of the byte semantics. Each
// program is built as a small tree, printed as BASIC, compiled and run on the
// emulator, and the same tree is interpreted here; the variables, the outputs and
// the inputs consumed must agree. Seeds are fixed, so every run checks the same programs.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace basz80::e2e {
namespace {

// Assignment targets first, then the loop counters, which only `for` writes.
const std::vector<std::string> names = {"x", "y", "z", "w", "k", "m", "i", "j"};
constexpr int target_count = 6;
constexpr int loop_vars[] = {6, 7};
constexpr std::uint8_t input_port = 1;
constexpr std::uint8_t output_port = 2;

struct Operand {
  bool literal = false;
  int value = 0;  // the literal, or the variable index
};

struct Statement;
using Block = std::vector<std::unique_ptr<Statement>>;

struct Statement {
  enum Kind { assign, copy, if_block, for_loop, rotate, output, input } kind = assign;
  int target = 0;       // assign, copy, rotate, input; the counter of for_loop
  Operand left, right;  // assign (both), copy (left), if (both), output (left)
  std::string op;       // operator of assign, relation of if
  bool rotate_left = false;
  int from = 0, to = 0;  // for_loop
  bool has_else = false;
  Block body, otherwise;
};

// ---------------------------------------------------------------- printing

std::string text(const Operand& o) { return o.literal ? std::to_string(o.value) : names[o.value]; }

void print(const Block& block, int depth, std::string& out) {
  const std::string pad(static_cast<std::size_t>(2 * depth), ' ');
  for (const auto& s : block) {
    switch (s->kind) {
      case Statement::assign:
        out += pad + names[s->target] + " = " + text(s->left) + " " + s->op + " " + text(s->right) + "\n";
        break;
      case Statement::copy: out += pad + names[s->target] + " = " + text(s->left) + "\n"; break;
      case Statement::if_block:
        out += pad + "if " + text(s->left) + " " + s->op + " " + text(s->right) + "\n";
        print(s->body, depth + 1, out);
        if (s->has_else) {
          out += pad + "else\n";
          print(s->otherwise, depth + 1, out);
        }
        out += pad + "endif\n";
        break;
      case Statement::for_loop:
        out += pad + "for " + names[s->target] + " = " + std::to_string(s->from) + " to " +
               std::to_string(s->to) + "\n";
        print(s->body, depth + 1, out);
        out += pad + "next\n";
        break;
      case Statement::rotate:
        out += pad + "rotate " + names[s->target] + (s->rotate_left ? ",l" : ",r") + "\n";
        break;
      case Statement::output:
        out += pad + "output #" + std::to_string(output_port) + ", " + text(s->left) + "\n";
        break;
      case Statement::input:
        out += pad + "input #" + std::to_string(input_port) + ", " + names[s->target] + "\n";
        break;
    }
  }
}

// ---------------------------------------------------------------- reference evaluator

struct Machine {
  std::array<int, 8> vars{};
  std::vector<int> outputs;
  const std::vector<std::uint8_t>* input = nullptr;
  std::size_t next_input = 0;

  int get(const Operand& o) const { return o.literal ? o.value : vars[static_cast<std::size_t>(o.value)]; }
  void set(int index, int value) { vars[static_cast<std::size_t>(index)] = value & 0xFF; }
};

int apply(const std::string& op, int a, int b) {
  if (op == "+") return a + b;
  if (op == "-") return a - b;
  if (op == "and") return a & b;
  if (op == "or") return a | b;
  if (op == "xor") return a ^ b;
  if (op == "*") return a * b;
  return a / b;  // the generator never divides by zero
}

bool holds(const std::string& relation, int a, int b) {
  if (relation == "=") return a == b;
  if (relation == ">") return a > b;
  if (relation == "<") return a < b;
  return a != b;
}

void execute(const Block& block, Machine& m) {
  for (const auto& s : block) {
    switch (s->kind) {
      case Statement::assign: m.set(s->target, apply(s->op, m.get(s->left), m.get(s->right))); break;
      case Statement::copy: m.set(s->target, m.get(s->left)); break;
      case Statement::if_block:
        execute(holds(s->op, m.get(s->left), m.get(s->right)) ? s->body : s->otherwise, m);
        break;
      case Statement::for_loop: {
        // Body first, then increment; leave when the counter reaches limit+1.
        const int stop = (s->to + 1) & 0xFF;
        m.set(s->target, s->from);
        do {
          execute(s->body, m);
          m.set(s->target, m.vars[static_cast<std::size_t>(s->target)] + 1);
        } while (m.vars[static_cast<std::size_t>(s->target)] != stop);
        break;
      }
      case Statement::rotate: {
        const int v = m.vars[static_cast<std::size_t>(s->target)];
        m.set(s->target, s->rotate_left ? (v << 1) | (v >> 7) : (v >> 1) | (v << 7));
        break;
      }
      case Statement::output: m.outputs.push_back(m.get(s->left)); break;
      case Statement::input:
        m.set(s->target, m.next_input < m.input->size() ? (*m.input)[m.next_input++] : 0xFF);
        break;
    }
  }
}

// ---------------------------------------------------------------- generator

struct Mix {
  bool ifs;
  bool loops;
  int statements;  // at the top level
};

class Generator {
 public:
  Generator(std::uint32_t seed, Mix mix) : rng_(seed), mix_(mix) {}

  Block program() {
    Block block;
    // Known starting values for every assignment target.
    for (int v = 0; v < target_count; ++v) {
      auto s = std::make_unique<Statement>();
      s->kind = Statement::copy;
      s->target = v;
      s->left = {true, byte()};
      block.push_back(std::move(s));
    }
    for (int n = 0; n < mix_.statements; ++n) block.push_back(statement(0, 0, true));
    return block;
  }

 private:
  int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  // Edge values turn up far more often than in a uniform draw.
  int byte() {
    static constexpr int edges[] = {0, 1, 2, 127, 128, 254, 255};
    return chance(30) ? edges[below(7)] : below(256);
  }
  Operand operand(int literal_percent) {
    if (chance(literal_percent)) return {true, byte()};
    return {false, below(static_cast<int>(names.size()))};
  }

  std::unique_ptr<Statement> assignment() {
    static const char* ops[] = {"+", "-", "and", "or", "xor", "*", "/"};
    auto s = std::make_unique<Statement>();
    s->target = below(target_count);
    if (chance(10)) {
      s->kind = Statement::copy;
      s->left = operand(40);
      return s;
    }
    s->kind = Statement::assign;
    s->op = ops[below(7)];
    s->left = operand(15);
    s->right = operand(40);
    if (s->op == "/" && s->right.literal && s->right.value == 0) s->right.value = 1 + below(255);
    if (s->op != "/" || s->right.literal) return s;
    // A variable divisor is guarded so the reference never divides by zero.
    auto guard = std::make_unique<Statement>();
    guard->kind = Statement::if_block;
    guard->left = s->right;
    guard->op = "#";
    guard->right = {true, 0};
    guard->body.push_back(std::move(s));
    return guard;
  }

  std::unique_ptr<Statement> statement(int depth, int loops_open, bool top) {
    const int roll = below(100);
    if (mix_.ifs && depth < 4 && roll < 20) return conditional(depth, loops_open);
    if (mix_.loops && loops_open < 2 && roll >= 20 && roll < 32) return loop(depth, loops_open, top);
    if (roll >= 32 && roll < 38) {
      auto s = std::make_unique<Statement>();
      s->kind = Statement::rotate;
      s->target = below(target_count);
      s->rotate_left = chance(50);
      return s;
    }
    if (roll >= 38 && roll < 44) {
      auto s = std::make_unique<Statement>();
      s->kind = Statement::output;
      s->left = operand(20);
      return s;
    }
    if (roll >= 44 && roll < 48) {
      auto s = std::make_unique<Statement>();
      s->kind = Statement::input;
      s->target = below(target_count);
      return s;
    }
    return assignment();
  }

  Block block(int depth, int loops_open, int max_len) {
    Block b;
    const int n = 1 + below(max_len);
    for (int k = 0; k < n; ++k) b.push_back(statement(depth, loops_open, false));
    return b;
  }

  std::unique_ptr<Statement> conditional(int depth, int loops_open) {
    static const char* relations[] = {"=", ">", "<", "#"};
    auto s = std::make_unique<Statement>();
    s->kind = Statement::if_block;
    s->left = operand(10);
    s->op = relations[below(4)];
    s->right = operand(40);
    // Equality on random bytes almost never holds; compare with a copy of the left
    // operand's current value often enough that both branches run.
    if (!s->left.literal && chance(30)) s->right = s->left;
    s->body = block(depth + 1, loops_open, 3);
    s->has_else = chance(50);
    if (s->has_else) s->otherwise = block(depth + 1, loops_open, 3);
    return s;
  }

  std::unique_ptr<Statement> loop(int depth, int loops_open, bool top) {
    auto s = std::make_unique<Statement>();
    s->kind = Statement::for_loop;
    s->target = loop_vars[loops_open];
    s->from = byte();
    // Mostly a few iterations (wrapping past 255 when the start is high); now and then
    // at the top level a full 256-iteration loop with a short, loop-free body.
    const bool full = top && chance(10);
    const int count = full ? 256 : 1 + below(6);
    s->to = (s->from + count - 1) & 0xFF;
    s->body = block(depth + 1, full ? 2 : loops_open + 1, full ? 2 : 3);
    return s;
  }

  std::mt19937 rng_;
  Mix mix_;
};

// ---------------------------------------------------------------- the check

std::vector<std::uint8_t> input_bytes() {
  std::mt19937 rng(4242);
  std::vector<std::uint8_t> bytes(512);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng() & 0xFF);
  return bytes;
}

std::string join(const std::vector<int>& v) {
  std::ostringstream out;
  for (std::size_t k = 0; k < v.size(); ++k) out << (k ? " " : "") << v[k];
  return out.str();
}

void check_random_programs(std::uint32_t seed, int count, Mix mix) {
  const std::vector<std::uint8_t> input = input_bytes();
  RunSetup setup;
  setup.inputs = {{input_port, input}};
  setup.max_tstates = 50'000'000;
  int failures = 0;
  for (int n = 0; n < count; ++n) {
    Generator generator(seed + static_cast<std::uint32_t>(n), mix);
    const Block tree = generator.program();
    std::string body;
    print(tree, 0, body);
    Machine expected;
    expected.input = &input;
    execute(tree, expected);

    const Outcome run = run_basic(program(names, body), setup);
    const std::vector<int> want(expected.vars.begin(), expected.vars.end());
    const std::vector<int> got = run.halted() ? run.bytes(variables_base, names.size()) : std::vector<int>{};
    const std::size_t reads_from_input = [&] {
      std::size_t r = 0;
      for (const PortAccess& a : run.reads) r += a.port == input_port ? 1 : 0;
      return r;
    }();
    const bool same = run.halted() && got == want && run.written_to(output_port) == expected.outputs &&
                      reads_from_input == expected.next_input && run.sp == 65000;
    if (same) continue;
    ++failures;
    if (failures <= 3) {
      ADD_FAILURE() << "program " << n << " (seed " << seed + static_cast<std::uint32_t>(n)
                    << ") differs from the reference\n"
                    << "variables x y z w k m i j\n"
                    << "  expected: " << join(want) << "\n"
                    << "  got:      " << join(got) << "\n"
                    << "outputs expected: " << join(expected.outputs) << "\n"
                    << "outputs got:      " << join(run.written_to(output_port)) << "\n"
                    << "inputs read expected " << expected.next_input << ", got " << reads_from_input << "\n"
                    << run.describe();
    }
  }
  EXPECT_EQ(failures, 0) << "of " << count << " random programs";
}

TEST(RandomPrograms, Straight) { check_random_programs(1000, 150, {false, false, 12}); }
TEST(RandomPrograms, WithIfs) { check_random_programs(2000, 150, {true, false, 8}); }
TEST(RandomPrograms, WithLoopsAndIfs) { check_random_programs(3000, 150, {true, true, 6}); }

}  // namespace
}  // namespace basz80::e2e
