#include "driver/console.h"

#include "driver/platform.h"
#include "text/console_write.h"
#include "text/text.h"

namespace basz80 {

namespace {

constexpr std::size_t kMaxReply = 255;

void write_line(Console& console, std::string_view text) {
  write_text(console.out, text);
  write_text(console.out, "\n");
}

// One typed line without its line end; nullopt at the end of the input.
std::optional<std::string> read_reply(Console& console) {
  if (const ConsoleLine typed = read_console_line(console.in); typed.is_console) {
    if (!typed.text) return std::nullopt;
    std::string reply = typed.text->substr(0, typed.text->find('\n'));
    if (!reply.empty() && reply.back() == '\r') reply.pop_back();
    if (reply.size() > kMaxReply) reply.resize(kMaxReply);
    return reply;
  }
  std::string reply;
  int ch;
  bool any = false;
  while ((ch = std::fgetc(console.in)) != EOF) {
    any = true;
    if (ch == '\n') break;
    if (reply.size() < kMaxReply) reply.push_back(static_cast<char>(ch));
  }
  if (!any) return std::nullopt;
  if (!reply.empty() && reply.back() == '\r') reply.pop_back();
  return reply;
}

}  // namespace

void show_banner(Console& console) {
  write_line(console, "");
  write_line(console, "Compilatore  Integer BASIC per Z80");
  write_line(console, "Versione 0.82 beta 8 Bit");
  write_line(console, "basz80 " BASZ80_VERSION ", software libero");
  write_line(console, "");
}

std::optional<std::string> name_field(std::string_view reply) {
  std::size_t i = reply.find_first_not_of(" \t");
  if (i == std::string_view::npos) return std::string();
  std::string_view field;
  std::string_view rest;
  if (reply[i] == '"') {
    const std::size_t close = reply.find('"', i + 1);
    field = reply.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
    rest = close == std::string_view::npos ? std::string_view() : reply.substr(close + 1);
  } else {
    const std::size_t comma = reply.find(',', i);
    field = trim_right(reply.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i));
    rest = comma == std::string_view::npos ? std::string_view() : reply.substr(comma);
  }
  if (!trim_left(rest).empty()) return std::nullopt;
  return std::string(field);
}

std::optional<std::string> prompt_for_name(Console& console) {
  const bool echoed = is_terminal(console.in);
  for (;;) {
    write_text(console.out, "File da compilare [.bas] ");
    std::fflush(console.out);
    std::optional<std::string> reply = read_reply(console);
    if (!reply) {
      write_text(console.out, "\n");
      return std::nullopt;
    }
    // A terminal echoes the Enter key; otherwise the console still moves to a new line.
    if (!echoed) write_text(console.out, "\n");
    if (std::optional<std::string> name = name_field(*reply)) return name;
    write_line(console, "");
    write_line(console, "Cominciare da capo");
  }
}

std::string base_name(std::string_view name) {
  std::string base(trim_left(trim_right(name)));
  fold_case(base);
  return base;
}

}  // namespace basz80
