// Hand-assembled images and a listener that keeps everything, shared by the board tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assembler/address_map.h"
#include "board/board.h"

namespace basz80::board::testing {

/// An image at address 0 whose bytes, in order, came from BASIC lines 1, 2, 3, ...
/// (one entry per line), padded with NOPs to `code_end`.
struct Program {
  std::vector<std::uint8_t> image;
  AddressMap map;

  explicit Program(const std::vector<std::vector<std::uint8_t>>& lines, std::uint32_t code_end = 0) {
    std::int64_t line = 0;
    for (const std::vector<std::uint8_t>& bytes : lines) {
      ++line;
      const auto begin = static_cast<std::uint32_t>(image.size());
      image.insert(image.end(), bytes.begin(), bytes.end());
      if (!bytes.empty()) map.code.push_back({begin, static_cast<std::uint32_t>(image.size()), line, ""});
    }
    if (image.size() < code_end) image.resize(code_end, 0x00);
    map.code_end = static_cast<std::uint32_t>(image.size());
  }
  void variable(const std::string& name, std::uint32_t address, std::int64_t line) {
    map.variables.push_back({name, address, line});
  }
};

struct Recorder : BoardListener {
  std::vector<PortEvent> outputs;
  std::vector<PortEvent> inputs;
  std::vector<Fault> faults;
  void output(const PortEvent& event) override { outputs.push_back(event); }
  void input(const PortEvent& event) override { inputs.push_back(event); }
  void fault(const Fault& fault) override { faults.push_back(fault); }
};

/// The message line of `error` as the command line prints it, the source named `file`.
inline std::string error_message(const CompileError& error, std::string_view file) {
  return format_diagnostic(diagnostic_of(error, file, kNoLine));
}

/// The message line of `fault` as the command line prints it, the source named `file`.
inline std::string fault_line(const Fault& fault, std::string_view file) {
  Diagnostic d = fault_diagnostic(fault);
  d.file = std::string(file);
  return format_diagnostic(d);
}

}  // namespace basz80::board::testing
