// The statement compilers. Each takes the statement's argument as the scanner hands
// it (folded to lower case, trimmed at both ends) and writes its lines.
#pragma once

#include <string_view>

namespace basz80 {

struct Compilation;
struct AssignmentParts;
struct ConditionParts;
struct LineModel;

// let DEST = EXPR, or DEST = EXPR alone on its line
void compile_assignment(Compilation& c, std::string_view statement);
// The same, or false with nothing written when the statement holds no "="
bool compile_assignment_if_any(Compilation& c, std::string_view statement);
// The same from the statement's cut, which found its "="
void compile_assignment_parts(Compilation& c, std::string_view statement, const AssignmentParts& parts);

// NAME = NAME + 1, for a name that holds no blank, operator or relation
void compile_increment(Compilation& c, std::string_view name);

// if LEFT REL RIGHT      (REL: = > < #)
void compile_if(Compilation& c, std::string_view argument);
// The same from the condition's cut
void compile_condition(Compilation& c, std::string_view argument, const ConditionParts& parts);
// if LEFT # RIGHT, for operands that hold no relation
void compile_not_equal_test(Compilation& c, std::string_view left, std::string_view right);
// else
void compile_else(Compilation& c, std::string_view argument);
// endif
void compile_endif(Compilation& c, std::string_view argument);

// for VAR = START to LIMIT
void compile_for(Compilation& c, std::string_view argument);
// next
void compile_next(Compilation& c, std::string_view argument);

// goto LABEL
void compile_goto(Compilation& c, std::string_view argument);
// gosub LABEL
void compile_gosub(Compilation& c, std::string_view argument);
// sub NAME
void compile_sub(Compilation& c, std::string_view argument);
// endsub
void compile_endsub(Compilation& c, std::string_view argument);
// end
void compile_end(Compilation& c, std::string_view argument);

// input #PORT, VAR
void compile_input(Compilation& c, const LineModel& line);
// output #PORT, VALUE
void compile_output(Compilation& c, const LineModel& line);

// declare NAME
void declare_variable(Compilation& c, std::string_view name);
// The destination of an assignment that is not declared yet
void declare_on_the_spot(Compilation& c, std::string_view name);
// static NAME=VALUE
void compile_static(Compilation& c, const LineModel& line);

// rotate VAR,l   |   rotate VAR,r
void compile_rotate(Compilation& c, const LineModel& line);
// wait COUNT
void compile_wait(Compilation& c, std::string_view argument);

// Statements that carry source text into the listing or set the memory layout.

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
