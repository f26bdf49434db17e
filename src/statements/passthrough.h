// Statements that carry source text into the listing or set the memory layout.
#pragma once

#include <string_view>

namespace basz80 {

struct Compilation;

// NAME:
void write_label(Compilation& c, std::string_view label);
// rem TEXT   |   ' TEXT
void compile_comment(Compilation& c, std::string_view argument);
// asm ... endasm
void compile_asm_block(Compilation& c, std::string_view argument);
// ramtop ADDRESS
void compile_ramtop(Compilation& c, std::string_view argument);
// rambottom ADDRESS
void compile_rambottom(Compilation& c, std::string_view argument);
// start
void compile_start(Compilation& c, std::string_view argument);

}  // namespace basz80
