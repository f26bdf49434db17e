// The texts the terminal debugger and the trace show: a stop, the variables, the ports,
// the chain of gosubs, the registers, the breakpoints.
#pragma once

#include <cstdint>
#include <string>

#include "board/report.h"
#include "debugger/engine.h"
#include "debugger/source.h"

namespace basz80::debugger {

/// "0.008429 s, 33714 cicli".
std::string time_text(std::uint64_t tstates, std::uint64_t clock_hz);
/// "luce 2 (era 4)".
std::string change_text(const VariableChange& change);
/// "porta 1: 2  02h  00000010  ○○○○○○●○ (era 4)".
std::string port_change_text(const PortChange& change, board::LedStyle style);
/// The summary line of --run for a stop that ended the program.
std::string summary_text(const Stop& stop, std::uint64_t clock_hz);
/// Where the program stopped and why, the time, what changed: lines ending in "\n".
std::string describe_stop(const Stop& stop, const Engine& engine, const SourceText& source,
                          board::LedStyle style);
std::string describe_variables(const Engine& engine);
std::string describe_ports(Engine& engine, board::LedStyle style);
std::string describe_frames(const Engine& engine, const SourceText& source);
std::string describe_registers(const board::Board::Registers& r);
/// "punto di arresto 1 alla riga 46", and the line asked for when it had no code. No line end.
std::string describe_breakpoint(const Breakpoint& b);
std::string describe_breakpoints(const Engine& engine);
/// The lines around `around`, the line `current` marked "=>".
std::string describe_listing(const SourceText& source, std::int64_t around, std::int64_t current);

}  // namespace basz80::debugger
