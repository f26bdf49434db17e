#include "profiles/profiles.h"

#include <cstdio>

namespace basz80::profiles {

namespace {

// Each row's figures come from the documents named in its `sources`.
constexpr BoardProfile kProfiles[] = {
    {
        .name = "rom",
        .description = "scheda con il programma in ROM da 0000h, end ferma la CPU (HALT)",
        .clock_hz = 4'000'000,
        .load_address = 0,
        .ram = std::nullopt,
        .digital_io_port = std::nullopt,
        .serial_chip = std::nullopt,
        .line = {},
        .end_instruction = "HALT",
        .monitor_entry = std::nullopt,
        .loader = {},
        .sources = "the board basz80 simulates without --board",
    },
    {
        .name = "rc2014-scm",
        .description =
            "RC2014 con Small Computer Monitor e modulo Serial I/O (ACIA 68B50 a 80h/81h), programma in "
            "RAM da 8000h, end torna al monitor",
        // 7.3728 MHz crystal shared by the Z80 and the ACIA: 115200 baud with the ACIA's /64.
        .clock_hz = 7'372'800,
        .load_address = 0x8000,
        // SCM assumes RAM from 8000h and keeps FC00h-FFFFh for itself.
        .ram = MemoryRange{0x8000, 0xFC00},
        .digital_io_port = 0,
        .serial_chip =
            SerialChip{"RC2014 Serial I/O (MC68B50 ACIA); some SCM builds expect the SIO/2 module at 80h",
                       0x80, 0x81},
        .line = {115200, true},
        // SCM is the ROM at 0000h: a restart there is the monitor's reset, back to its prompt.
        .end_instruction = "RST 0",
        .monitor_entry = 0x0000,
        .loader = {.kind = LoaderKind::scm,
                   .name = "SCM",
                   .waiting_hint = "il monitor SCM è in funzione (dopo un reset mostra il prompt *)",
                   .prompt = "*",
                   .loaded = "Ready",
                   .line_pause_ms = 0,
                   .echoes_records = false,
                   .start_command = true},
        .sources =
            "rc2014.co.uk/modules/serial-io (68B50 on the Z80's 7.3728 MHz clock: 115200 baud); "
            "smallcomputercentral.com SC612 user guide (ACIA at 0x80, 115200 8N1, RTS/CTS); "
            "smallcomputercentral.com SCM v1.2 reference (prompt '*', ROM from 0x0000, RAM from 0x8000, "
            "0xFC00-0xFFFF used by SCM, status LEDs on the digital I/O module); "
            "smallcomputercentral.com SC129 digital I/O user guide (8 inputs and 8 outputs, port 0 by "
            "default "
            "on an RC2014); "
            "smallcomputercentral.com/scm-apps/scm-apps-loading-instructions (HEX detected and loaded, "
            "\"Ready\", \"g 8000\")",
    },
    {
        .name = "z80-mbc2",
        .description = "Z80-MBC2 con iLoad, programma in RAM da 0000h, end ferma la CPU (HALT)",
        // IOS starts the Z80 at 4 MHz (8 MHz is a boot-menu choice).
        .clock_hz = 4'000'000,
        .load_address = 0x0000,
        // iLoad loads into 0000h-FCEFh and keeps FCF0h up for itself.
        .ram = MemoryRange{0x0000, 0xFCF0},
        .digital_io_port = std::nullopt,
        .serial_chip = std::nullopt,
        .line = {115200, false},
        .end_instruction = "HALT",
        .monitor_entry = std::nullopt,
        .loader = {.kind = LoaderKind::iload,
                   .name = "iLoad",
                   .waiting_hint =
                       "iLoad è stato scelto nel menu di avvio (e ha scritto Waiting input stream...)",
                   .prompt = "",
                   .loaded = "iLoad: Starting Address:",
                   // The board's serial input is slow: 50-90 ms after each line is advised.
                   .line_pause_ms = 100,
                   .echoes_records = true,
                   .start_command = false},
        .sources =
            "hackaday.io/project/159973 (Z80 clock 4/8 MHz from the ATmega32A, iLoad boot mode, serial "
            "115200); iLoad S200718 source header (loads 0x0000-0xFCEF, iLoad from 0xFCF0); a boot log "
            "(\"Waiting input stream...\", the records echoed, \"iLoad: Starting Address: 0000\"); "
            "journal.paoloamoroso.com/testing-hex-file-upload-to-the-z80-mbc2 (50-90 ms after each line)",
    },
};

}  // namespace

std::span<const BoardProfile> all_profiles() { return kProfiles; }

const BoardProfile& default_profile() { return kProfiles[0]; }

const BoardProfile* find_profile(std::string_view name) {
  for (const BoardProfile& profile : kProfiles)
    if (profile.name == name) return &profile;
  return nullptr;
}

std::string clock_text(std::uint64_t clock_hz) {
  // Up to four decimals, trailing zeros dropped: 7.3728 MHz, 4 MHz.
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%04llu", static_cast<unsigned long long>(clock_hz / 1'000'000),
                static_cast<unsigned long long>(clock_hz % 1'000'000 / 100));
  std::string result = text;
  while (result.back() == '0') result.pop_back();
  if (result.back() == '.') result.pop_back();
  return result + " MHz";
}

}  // namespace basz80::profiles
