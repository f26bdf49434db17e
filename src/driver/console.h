// The console dialogue: banner, prompt for the program name, keyword summary.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace basz80 {

struct Console {
  std::FILE* in;
  std::FILE* out;
};

/// Writes the five banner lines.
void show_banner(Console& console);
/// Prompts until the reply holds one name field; nullopt when the input has ended.
std::optional<std::string> prompt_for_name(Console& console);
/// The name field of a reply, or nullopt when more than blanks follows it.
std::optional<std::string> name_field(std::string_view reply);
/// The summary of the reserved words, in colour where the console allows it; true
/// when it set colours, which reset_colours gives back.
bool show_keyword_summary(Console& console);
/// Normalises a name: trailing and leading blanks removed, folded to lower case.
std::string base_name(std::string_view name);

}  // namespace basz80
