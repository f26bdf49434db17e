// Sending a program's Intel HEX to the board's monitor over the serial line, record by
// record, checking each answer as the monitor's documentation gives it, and starting it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "upload/serial_port.h"

namespace basz80::upload {

/// How the monitor takes a program.
struct Monitor {
  enum class Kind { scm, iload };
  Kind kind = Kind::scm;
  std::string name;                         ///< for the messages: "SCM", "iLoad"
  std::string waiting_hint;                 ///< what to check when the board says nothing
  std::string prompt;                       ///< what it shows when it waits for a command ("" for none)
  std::string loaded;                       ///< its answer after the end record
  std::chrono::milliseconds line_pause{0};  ///< after each record (and its echo)
  bool echoes_records = false;              ///< each record comes back as it was sent
  bool start_command = false;               ///< "g ADDR" starts the program; else the monitor does
};

/// How long the monitor may take to answer: 3 s on a real line.
struct AnswerTimes {
  std::chrono::milliseconds answer{3000};
  /// How long to listen after each record, and after the prompt, for a complaint.
  std::chrono::milliseconds settle{30};
};

/// The records of an Intel HEX text, without their line ends.
std::vector<std::string> hex_records(std::string_view hex);

/// Checks that the monitor answers, sends every record of `hex` at the monitor's pace,
/// checks each answer, and starts the program at `start`. `port_name` names the port in
/// the messages. Throws CompileError (no line) for no answer, a record refused, an answer
/// that is not the documented one, or a line cut. `progress` is told after each record
/// (records sent, records in all). Returns what the monitor said after its last answer,
/// for the console to show.
std::string upload_program(SerialPort& port, const std::string& port_name, const Monitor& monitor,
                           std::string_view hex, std::uint32_t start, const AnswerTimes& times = {},
                           const std::function<void(std::size_t, std::size_t)>& progress = {});

}  // namespace basz80::upload
