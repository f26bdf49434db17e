// Board profiles as data: the clock, where the program is loaded, where its RAM is, the
// board's devices, the serial line's settings, what `end` does and how a program is sent
// to the board's monitor. One row per board in profiles.cc, with the documents its figures
// come from.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace basz80::profiles {

/// Addresses [begin, end) of the board's RAM that a program may use.
struct MemoryRange {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;  ///< exclusive; may be 65536
  bool contains(std::uint32_t address) const { return address >= begin && address < end; }
};

/// The board's serial chip: a 6850 ACIA with its control/status register at `control_port`
/// and its data register at `data_port`.
struct SerialChip {
  std::string_view module;  ///< the module the profile assumes, as its maker names it
  std::uint8_t control_port = 0;
  std::uint8_t data_port = 0;
};

/// The serial line's settings: 8 data bits, no parity, 1 stop bit on every board here.
struct SerialLine {
  std::uint32_t baud = 0;
  bool hardware_flow = false;  ///< RTS/CTS
};

/// How the monitor or loader takes a program over the serial line.
enum class LoaderKind {
  none,  ///< nothing to upload to
  scm,   ///< Small Computer Monitor: detects Intel HEX, answers "Ready", starts on "g ADDR"
  iload  ///< Z80-MBC2 iLoad: echoes each record, starts the program itself after the end record
};

struct Loader {
  LoaderKind kind = LoaderKind::none;
  std::string_view name;            ///< as the messages name it
  std::string_view waiting_hint;    ///< how the board shows it waits, for the message when it says nothing
  std::string_view prompt;          ///< what the monitor shows when it waits for a command ("" for none)
  std::string_view loaded;          ///< the answer after the end record ("Ready")
  std::uint32_t line_pause_ms = 0;  ///< pause after each record, for a loader that needs one
  bool echoes_records = false;      ///< each record comes back as it was sent
  bool start_command = false;       ///< "g ADDR" starts the program; else the loader starts it
};

struct BoardProfile {
  std::string_view name;         ///< as --board takes it
  std::string_view description;  ///< one line, Italian, for the list
  std::uint64_t clock_hz = 4'000'000;
  std::uint32_t load_address = 0;               ///< the program's first address: the listing's ORG
  std::optional<MemoryRange> ram;               ///< the RAM a program may use; none: not checked
  std::optional<std::uint8_t> digital_io_port;  ///< the LEDs and buttons, when the board has them
  std::optional<SerialChip> serial_chip;        ///< the simulated board's ACIA
  SerialLine line;
  std::string_view end_instruction = "HALT";   ///< what `end` compiles to
  std::optional<std::uint32_t> monitor_entry;  ///< where `end` goes back to the monitor
  Loader loader;
  std::string_view sources;  ///< the public documents the figures come from
};

/// Every profile, the default first.
std::span<const BoardProfile> all_profiles();
/// The default: the plain ROM board (program at 0, `end` is HALT, no serial chip).
const BoardProfile& default_profile();
/// The profile named `name`, or null.
const BoardProfile* find_profile(std::string_view name);

/// "7.3728 MHz", "4 MHz": a clock as the messages write it.
std::string clock_text(std::uint64_t clock_hz);

}  // namespace basz80::profiles
