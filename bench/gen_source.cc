// bench_gen: writes a large, realistic BASIC source for the benchmark to standard
// output. The same arguments always give the same bytes.
//
//   bench_gen [--mode=MODE] [--vars=N] [--depth=N] [--max-line=N] STATEMENTS SEED
//
// MODE is one of
//   mix   (default) a control program: header, start, statements of every kind with
//         nested blocks, end, then the bodies of the subs the program calls
//   vars  a table of hundreds of variables (--vars, default 800), every statement
//         naming two or three of them, so each line costs several name look-ups
//   nest  blocks nested thousands of levels deep (--depth, default 3000), ifs and
//         fors alternating, opened and closed again until the budget is spent
//   long  like mix, but many comments and asm lines are very long, up to --max-line
//         bytes (default 32000)
//
// Every line is one statement, so the file has STATEMENTS lines (a budget too small
// for the fixed header and trailer gives a few more). Lines end with CR LF: the
// compiler reads a lone LF as an ordinary character.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// splitmix64: small, fast, and the same on every platform (the standard library's
// distributions are not).
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  /// Uniform in [0, n).
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
  /// Uniform in [lo, hi].
  int range(int lo, int hi) { return lo + static_cast<int>(below(static_cast<std::size_t>(hi - lo + 1))); }
  /// True with probability percent / 100.
  bool chance(int percent) { return static_cast<int>(below(100)) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[below(v.size())];
  }

 private:
  std::uint64_t state_;
};

// ---------------------------------------------------------------------------------
// Names. Variables, subs and labels are built from plain words. A name is refused
// when it could be read as something else: when it holds an operator word ("and",
// "or", "xor") or "to" (the for separator), starts like a statement keyword, or is a
// Z80 register or condition name.

const std::vector<std::string> kNouns = {
    "temp", "level", "pump",  "valve", "speed", "flag",  "mode", "timer", "alarm", "door", "light", "fan",
    "heat", "cool",  "press", "flow",  "tank",  "belt",  "gate", "lamp",  "relay", "buzz", "key",   "led",
    "duty", "phase", "limit", "setp",  "delta", "bits",  "mask", "zone",  "cycle", "hold", "count", "sum",
    "avg",  "peak",  "val",   "tick",  "sens",  "probe", "drum", "feed",  "mix",   "fill", "drain", "boil",
    "dose", "load",  "shaft", "axis",  "pos",   "pulse", "rate", "gain",  "bias",  "ramp", "stage", "batch"};

const std::vector<std::string> kQualifiers = {"hi",  "lo",  "max", "min", "old", "new", "cur", "req",
                                              "act", "set", "tmp", "ok",  "err", "cnt", "ref"};

const std::vector<std::string> kVerbs = {"read", "check", "set",    "clear", "update", "scan",   "calc",
                                         "show", "move",  "test",   "load",  "save",   "sample", "filter",
                                         "init", "poll",  "handle", "log",   "drive",  "adjust"};

const std::vector<std::string> kLabelPrefixes = {"loop", "skip", "again", "retry", "done"};

// Statement words a line may start with, and other words a BASIC scanner may match at
// the start of a line.
const std::vector<std::string_view> kKeywordStarts = {
    "rem",  "let",  "if",      "else",   "end",   "for",  "next",  "go",     "sub", "input", "output", "rot",
    "wait", "asm",  "declare", "static", "start", "ram",  "print", "return", "on",  "data",  "read",   "poke",
    "peek", "call", "dim",     "stop",   "step",  "then", "while", "wend",   "do",  "loop"};

const std::vector<std::string_view> kRegisters = {
    "a",  "b",  "c",  "d",  "e", "h",  "l",  "i",  "r", "f", "af",  "bc",  "de",  "hl", "ix",
    "iy", "sp", "pc", "nz", "z", "nc", "po", "pe", "p", "m", "ixh", "ixl", "iyh", "iyl"};

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool acceptable_name(std::string_view name, bool allow_read_prefix) {
  if (name.size() < 2) return false;
  for (std::string_view bad : {"and", "or", "to"})
    if (name.find(bad) != std::string_view::npos) return false;
  for (std::string_view k : kKeywordStarts) {
    if (allow_read_prefix && k == "read") continue;  // sub names follow "gosub"/"sub"
    if (starts_with(name, k)) return false;
  }
  for (std::string_view r : kRegisters)
    if (name == r) return false;
  return true;
}

/// `count` distinct variable names, in a shuffled but seed-determined order.
std::vector<std::string> make_variable_names(Rng& rng, std::size_t count) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  auto offer = [&](std::string name) {
    if (names.size() < count && acceptable_name(name, false) && seen.insert(name).second)
      names.push_back(std::move(name));
  };
  for (const auto& n : kNouns) offer(n);
  for (const auto& n : kNouns)
    for (const auto& q : kQualifiers) {
      offer(n + q);
      offer(q + n);
    }
  for (int k = 1; names.size() < count; ++k)
    for (const auto& n : kNouns) offer(n + std::to_string(k));
  // Fisher-Yates, so declaration order mixes short and long names.
  for (std::size_t i = names.size(); i > 1; --i) std::swap(names[i - 1], names[rng.below(i)]);
  return names;
}

std::vector<std::string> make_sub_names(Rng& rng, std::size_t count) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (int round = 0; names.size() < count; ++round) {
    std::string name = rng.pick(kVerbs);
    name += rng.pick(kNouns);
    if (round > 200) name += std::to_string(round);
    if (acceptable_name(name, true) && seen.insert(name).second) names.push_back(name);
  }
  return names;
}

// Comment words: English and Italian, some with accented letters (UTF-8), as in the
// comments of real programs.
const std::vector<std::string> kCommentWords = {
    "check",  "the",  "pump",   "pressure",    "reset",   "counter", "wait",     "for",    "sensor",  "input",
    "output", "set",  "valve",  "open",        "closed",  "motor",   "speed",    "limit",  "reached", "alarm",
    "if",     "too",  "high",   "low",         "read",    "port",    "value",    "bit",    "mask",    "loop",
    "until",  "done", "legge",  "temperatura", "caldaia", "pompa",   "valvola",  "aperta", "chiusa",  "è",
    "già",    "più",  "perché", "velocità",    "ciclo",   "uscita",  "ingresso", "attesa"};

const std::vector<std::string> kAsmInstructions = {
    "nop",   "di",      "ei",   "push af",   "pop af",   "ld a,b",    "ld hl,0",  "inc hl",
    "dec b", "xor a",   "or a", "ld (hl),a", "in a,(1)", "out (2),a", "ex de,hl", "scf",
    "ccf",   "ld b,10", "cpl",  "rla",       "rra",      "ld a,(hl)", "inc a",    "dec a"};

// ---------------------------------------------------------------------------------
// Output: lines into a large buffer written to standard output in blocks.

class Writer {
 public:
  ~Writer() { flush(); }

  /// Two blanks a level, capped so that deep nesting does not make every line long.
  static std::size_t indent(int depth) { return static_cast<std::size_t>(std::min(depth, 24) * 2); }

  void line(int depth, std::string_view text) {
    if (!text.empty()) {
      buffer_.append(indent(depth), ' ');
      buffer_.append(text);
    }
    buffer_.append("\r\n");
    ++lines_;
    if (buffer_.size() >= (1U << 20)) flush();
  }
  long long lines() const { return lines_; }
  bool flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size())
      failed_ = true;
    buffer_.clear();
    return !failed_;
  }
  bool failed() const { return failed_; }

 private:
  std::string buffer_;
  long long lines_ = 0;
  bool failed_ = false;
};

// ---------------------------------------------------------------------------------

enum class Mode { mix, vars, nest, long_lines };

struct Settings {
  Mode mode = Mode::mix;
  long long statements = 0;
  std::uint64_t seed = 0;
  int vars = 800;        // vars mode: variables in the table
  int depth = 3000;      // nest mode: levels of one nest
  int max_line = 32000;  // long mode: longest line, in bytes before CR LF
};

class Generator {
 public:
  explicit Generator(const Settings& s) : s_(s), rng_(s.seed) {}

  int run() {
    switch (s_.mode) {
      case Mode::mix:
      case Mode::long_lines: program(); break;
      case Mode::vars: vars_program(); break;
      case Mode::nest: nest_program(); break;
    }
    return w_.flush() && !w_.failed() ? 0 : 1;
  }

 private:
  struct Block {
    bool is_for;
    bool has_else;
    int var;  // loop variable of a for
  };

  // ----- pieces shared by the modes

  const std::string& var() { return vars_[rng_.below(declared_)]; }

  std::string constant() {
    switch (rng_.below(4)) {
      case 0: return std::to_string(rng_.range(0, 9));
      case 1: return std::to_string(rng_.range(10, 99));
      case 2: return std::to_string(rng_.range(100, 255));
      default: {
        static const int masks[] = {1, 2, 4, 8, 15, 16, 32, 64, 128, 127, 240, 255};
        return std::to_string(masks[rng_.below(std::size(masks))]);
      }
    }
  }

  std::string operand() { return rng_.chance(50) ? var() : constant(); }

  void header(int declared_in_header, std::string_view what) {
    w_.line(0, "rem benchmark source (" + std::string(what) + "), seed " + std::to_string(s_.seed));
    w_.line(0, "' generated by bench_gen: " + std::to_string(s_.statements) + " statements");
    w_.line(0, "rambottom 16384");
    w_.line(0, "ramtop 32767");
    for (int i = 0; i < declared_in_header; ++i) w_.line(0, "declare " + vars_[static_cast<std::size_t>(i)]);
    declared_ = static_cast<std::size_t>(declared_in_header);
    w_.line(0, "start");
  }

  std::string assignment(const std::string& dest, std::string left, std::string right) {
    std::string text = rng_.chance(5) ? "let " : "";
    text += dest;
    text += " = ";
    switch (rng_.below(20)) {
      case 0:
      case 1:
      case 2: return text + constant();  // x = 5
      case 3:
      case 4: return text + left;  // x = a
      case 5:
      case 6:
      case 7: return text + left + " + " + right;
      case 8:
      case 9: return text + left + " - " + right;
      case 10:
      case 11: return text + left + " and " + right;
      case 12:
      case 13: return text + left + " or " + right;
      case 14:
      case 15: return text + left + " xor " + right;
      case 16:
      case 17: return text + left + " * " + right;
      default: {
        // Division by a constant 1..16 or by a variable.
        if (rng_.chance(70)) right = std::to_string(rng_.range(1, 16));
        return text + left + " / " + right;
      }
    }
  }

  std::string condition(std::string left, std::string right) {
    static const char* const relations[] = {" = ", " > ", " < ", " # "};
    return "if " + left + relations[rng_.below(4)] + right;
  }

  // Each random draw is its own statement: the order in which the operands of "+"
  // or the arguments of a call are evaluated differs between compilers, and the
  // output must not.

  std::string random_assignment(bool right_is_variable) {
    const std::string dest = var();
    const std::string left = var();
    const std::string right = right_is_variable ? var() : operand();
    return assignment(dest, left, right);
  }

  std::string random_condition(bool right_is_variable) {
    const std::string left = var();
    const std::string right = right_is_variable ? var() : operand();
    return condition(left, right);
  }

  std::string port_statement(std::string_view keyword, int port, bool value_may_be_constant) {
    std::string text(keyword);
    text += " #";
    text += std::to_string(port);
    text += ", ";
    text += value_may_be_constant ? operand() : var();
    return text;
  }

  std::string rotate_statement() {
    std::string text = "rotate " + var();
    text += rng_.chance(50) ? ",l" : ",r";
    return text;
  }

  std::string words(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
      if (i) text += ' ';
      text += rng_.pick(kCommentWords);
    }
    return text;
  }

  /// Comment text of about `length` bytes.
  std::string long_text(std::size_t length) {
    std::string text;
    text.reserve(length + 16);
    while (text.size() < length) {
      if (!text.empty()) text += ' ';
      text += rng_.pick(kCommentWords);
    }
    // Cut on a byte that starts a character, so the text stays well-formed UTF-8.
    std::size_t cut = std::min(length, text.size());
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
  }

  /// Length of a long line in long mode, or 0 for an ordinary one.
  std::size_t long_length() {
    if (s_.mode != Mode::long_lines || !rng_.chance(35)) return 0;
    if (rng_.chance(10)) return static_cast<std::size_t>(s_.max_line);
    return static_cast<std::size_t>(rng_.range(std::min(1000, s_.max_line), s_.max_line));
  }

  /// A comment for a line indented `depth` levels.
  std::string comment(int depth) {
    const bool rem = rng_.chance(60);
    std::string text = rem ? "rem " : "' ";
    if (std::size_t n = long_length()) return text + long_text(n - text.size() - Writer::indent(depth));
    return text + words(rng_.below(8) + 1);
  }

  std::string asm_line() {
    std::string text = "        " + rng_.pick(kAsmInstructions);
    if (std::size_t n = long_length()) {
      if (rng_.chance(50)) {
        // A data line: a long list of bytes.
        text = "        db ";
        while (text.size() + 5 < n) text += std::to_string(rng_.range(0, 255)) + ",";
        text += "0";
      } else {
        text += " ; ";
        text += long_text(n - text.size());
      }
    }
    return text;
  }

  std::string label_name(int k) {
    return kLabelPrefixes[static_cast<std::size_t>(k) % kLabelPrefixes.size()] + std::to_string(k);
  }

  // ----- mix and long: a control program

  void program() {
    const long long n = s_.statements;
    const std::size_t total_vars = static_cast<std::size_t>(std::clamp<long long>(n / 25, 20, 400));
    vars_ = make_variable_names(rng_, total_vars);
    const int in_header = static_cast<int>(total_vars * 6 / 10);
    subs_ = make_sub_names(rng_, static_cast<std::size_t>(std::clamp<long long>(n / 400, 2, 300)));

    header(in_header, s_.mode == Mode::mix ? "mix" : "long lines");
    // One fifth of the budget goes to the sub bodies, the rest to the main program.
    const long long fixed = w_.lines() + 1 /* end */ + 2 * static_cast<long long>(subs_.size());
    const long long free_lines = std::max<long long>(0, n - fixed);
    const long long sub_lines = free_lines / 5;
    section(free_lines - sub_lines, true);
    w_.line(0, "end");
    // Sub bodies after the end of the main program, never inside a block.
    long long left = sub_lines;
    for (std::size_t i = 0; i < subs_.size(); ++i) {
      const long long share = left / static_cast<long long>(subs_.size() - i);
      // Between half and one and a half times the fair share; the last sub takes the rest.
      const long long varied =
          share / 2 + static_cast<long long>(rng_.below(static_cast<std::size_t>(share) + 1));
      const long long body = i + 1 == subs_.size() ? left : std::min(varied, left);
      left -= body;
      w_.line(0, "sub " + subs_[i]);
      section(body, false);
      w_.line(0, "endsub");
    }
  }

  /// Writes exactly `budget` lines of statements with balanced blocks. Labels are
  /// local to the section: a goto jumps to a label defined before it in the same
  /// section, or to one the section defines later.
  void section(long long budget, bool main_program) {
    std::vector<Block> open;
    std::vector<int> labels;   // defined in this section
    std::vector<int> pending;  // jumped to, not yet defined
    const int depth_limit = 8;
    auto depth = [&] { return static_cast<int>(open.size()); };

    auto define_label = [&](int k) {
      w_.line(0, label_name(k) + ":");
      labels.push_back(k);
    };
    auto close_top = [&] {
      Block b = open.back();
      open.pop_back();
      w_.line(depth(), b.is_for ? "next" : "endif");
    };

    long long remaining = budget;
    while (remaining > 0) {
      const long long owed = static_cast<long long>(open.size() + pending.size());
      if (remaining <= owed) {
        if (!pending.empty() && (open.empty() || rng_.chance(50))) {
          define_label(pending.back());
          pending.pop_back();
        } else {
          close_top();
        }
        --remaining;
        continue;
      }
      const long long spare = remaining - owed;  // lines free for new statements

      // Block structure first: end the innermost block, or give an if its else.
      if (!open.empty() && rng_.chance(6 + 5 * depth())) {
        if (!open.back().is_for && !open.back().has_else && rng_.chance(35)) {
          open.back().has_else = true;
          w_.line(depth() - 1, "else");
        } else {
          close_top();
        }
        --remaining;
        continue;
      }

      // Long mode: many more comments, a third of them very long.
      if (s_.mode == Mode::long_lines && rng_.chance(20)) {
        w_.line(depth(), comment(depth()));
        --remaining;
        continue;
      }

      const std::size_t roll = rng_.below(1000);
      long long used = 1;
      if (roll < 320) {
        w_.line(depth(), random_assignment(false));
      } else if (roll < 430) {
        if (depth() < depth_limit && spare >= 2) {
          w_.line(depth(), random_condition(false));
          open.push_back({false, false, 0});
        } else {
          w_.line(depth(), random_assignment(false));
        }
      } else if (roll < 470) {
        if (depth() < depth_limit && spare >= 2) {
          // A loop variable that no enclosing for uses.
          int v = 0;
          for (int tries = 0; tries < 8; ++tries) {
            v = static_cast<int>(rng_.below(declared_));
            bool used_outside = false;
            for (const Block& b : open) used_outside |= b.is_for && b.var == v;
            if (!used_outside) break;
          }
          const int from = rng_.range(0, 5);
          const int to = from + rng_.range(1, 100);
          w_.line(depth(), "for " + vars_[static_cast<std::size_t>(v)] + " = " + std::to_string(from) +
                               " to " + std::to_string(to));
          open.push_back({true, false, v});
        } else {
          w_.line(depth(), "wait " + std::to_string(rng_.range(1, 250)));
        }
      } else if (roll < 530) {
        w_.line(depth(), "gosub " + rng_.pick(subs_));
      } else if (roll < 580) {
        const int port = rng_.range(0, 7);
        w_.line(depth(), port_statement("input", port, false));
      } else if (roll < 640) {
        const int port = rng_.range(0, 7);
        w_.line(depth(), port_statement("output", port, true));
      } else if (roll < 670) {
        w_.line(depth(), rotate_statement());
      } else if (roll < 700) {
        w_.line(depth(), "wait " + std::to_string(rng_.range(1, 250)));
      } else if (roll < 830) {
        w_.line(depth(), comment(depth()));
      } else if (roll < 860) {
        define_label(next_label_++);
      } else if (roll < 885) {
        if (!labels.empty() && rng_.chance(50)) {
          w_.line(depth(), "goto " + label_name(rng_.pick(labels)));
        } else if (spare >= 2) {
          pending.push_back(next_label_++);
          w_.line(depth(), "goto " + label_name(pending.back()));
        } else {
          w_.line(depth(), comment(depth()));
        }
      } else if (roll < 960) {
        // Declarations sit at the top level of the main program, among the code.
        if (main_program && depth() == 0 && declared_ < vars_.size() && rng_.chance(40)) {
          w_.line(depth(), "declare " + vars_[declared_++]);
        } else {
          w_.line(depth(), random_assignment(false));
        }
      } else if (roll < 985) {
        const long long body = rng_.range(2, 3);
        if (spare >= body + 2) {
          w_.line(depth(), "asm");
          for (long long i = 0; i < body; ++i) w_.line(0, asm_line());
          w_.line(depth(), "endasm");
          used = body + 2;
        } else {
          w_.line(depth(), comment(depth()));
        }
      } else {
        w_.line(0, "");
      }
      remaining -= used;
    }
  }

  // ----- vars: hundreds of variables, each statement naming several

  void vars_program() {
    const int count = std::max(2, s_.vars);
    vars_ = make_variable_names(rng_, static_cast<std::size_t>(count));
    subs_ = make_sub_names(rng_, 1);
    header(count, "vars");
    const long long fixed = w_.lines() + 1 /* end */ + 3 /* sub */;
    long long remaining = std::max<long long>(0, s_.statements - fixed);
    bool in_if = false;
    while (remaining > 0) {
      if (in_if && (remaining == 1 || rng_.chance(30))) {
        w_.line(0, "endif");
        in_if = false;
      } else {
        const std::size_t roll = rng_.below(100);
        if (roll < 70) {
          w_.line(in_if, random_assignment(true));
        } else if (roll < 80 && !in_if && remaining >= 2) {
          w_.line(0, random_condition(true));
          in_if = true;
        } else if (roll < 86) {
          w_.line(in_if, port_statement("input", 1, false));
        } else if (roll < 93) {
          w_.line(in_if, port_statement("output", 2, false));
        } else {
          w_.line(in_if, rotate_statement());
        }
      }
      --remaining;
    }
    w_.line(0, "end");
    w_.line(0, "sub " + subs_[0]);
    w_.line(0, random_assignment(true));
    w_.line(0, "endsub");
  }

  // ----- nest: blocks thousands of levels deep

  void nest_program() {
    vars_ = make_variable_names(rng_, 200);
    subs_ = make_sub_names(rng_, 1);
    header(200, "nest");
    const long long fixed = w_.lines() + 1 /* end */ + 3 /* sub */;
    long long remaining = std::max<long long>(0, s_.statements - fixed);
    std::vector<Block> open;
    while (remaining > 0) {
      // Each level costs three lines: opener, one statement, closer (an else and its
      // statement count as two more). Fit the nest into what is left.
      const long long levels = std::min<long long>(s_.depth, remaining / 3);
      if (levels == 0) {
        w_.line(0, random_assignment(false));
        --remaining;
        continue;
      }
      for (long long i = 0; i < levels; ++i) {
        const int d = static_cast<int>(open.size());
        if (i % 2 == 1) {
          const int v = static_cast<int>(i % static_cast<long long>(declared_));
          w_.line(d, "for " + vars_[static_cast<std::size_t>(v)] + " = 1 to " +
                         std::to_string(rng_.range(2, 20)));
          open.push_back({true, false, v});
        } else {
          w_.line(d, random_condition(false));
          open.push_back({false, false, 0});
        }
        w_.line(d + 1, random_assignment(false));
        remaining -= 2;
      }
      while (!open.empty()) {
        Block b = open.back();
        open.pop_back();
        const int d = static_cast<int>(open.size());
        if (!b.is_for && remaining >= 3 + static_cast<long long>(open.size()) && rng_.chance(20)) {
          w_.line(d, "else");
          w_.line(d + 1, random_assignment(false));
          remaining -= 2;
        }
        w_.line(d, b.is_for ? "next" : "endif");
        --remaining;
      }
    }
    w_.line(0, "end");
    w_.line(0, "sub " + subs_[0]);
    w_.line(0, random_assignment(false));
    w_.line(0, "endsub");
  }

  Settings s_;
  Rng rng_;
  Writer w_;
  std::vector<std::string> vars_;
  std::size_t declared_ = 0;  // vars_[0 .. declared_-1] are declared
  std::vector<std::string> subs_;
  int next_label_ = 1;
};

void usage(std::FILE* to) {
  std::fputs(
      "usage: bench_gen [--mode=mix|vars|nest|long] [--vars=N] [--depth=N] [--max-line=N]\n"
      "                 STATEMENTS SEED > out.bas\n",
      to);
}

bool parse_number(const char* text, long long lo, long long hi, long long& out) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  std::vector<const char*> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    long long v = 0;
    if (arg == "-h" || arg == "--help") {
      usage(stdout);
      return 0;
    } else if (starts_with(arg, "--mode=")) {
      const std::string_view m = arg.substr(7);
      if (m == "mix")
        s.mode = Mode::mix;
      else if (m == "vars")
        s.mode = Mode::vars;
      else if (m == "nest")
        s.mode = Mode::nest;
      else if (m == "long")
        s.mode = Mode::long_lines;
      else {
        std::fprintf(stderr, "bench_gen: unknown mode \"%s\"\n", argv[i] + 7);
        return 2;
      }
    } else if (starts_with(arg, "--vars=") && parse_number(argv[i] + 7, 2, 100000, v)) {
      s.vars = static_cast<int>(v);
    } else if (starts_with(arg, "--depth=") && parse_number(argv[i] + 8, 1, 10000000, v)) {
      s.depth = static_cast<int>(v);
    } else if (starts_with(arg, "--max-line=") && parse_number(argv[i] + 11, 64, 32767, v)) {
      s.max_line = static_cast<int>(v);
    } else if (starts_with(arg, "-") && arg.size() > 1) {
      std::fprintf(stderr, "bench_gen: bad option \"%s\"\n", argv[i]);
      usage(stderr);
      return 2;
    } else {
      positional.push_back(argv[i]);
    }
  }
  long long statements = 0, seed = 0;
  if (positional.size() != 2 || !parse_number(positional[0], 0, 1000000000LL, statements) ||
      !parse_number(positional[1], 0, 9223372036854775807LL, seed)) {
    usage(stderr);
    return 2;
  }
  s.statements = statements;
  s.seed = static_cast<std::uint64_t>(seed);
  return Generator(s).run();
}
