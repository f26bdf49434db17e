#include "debugger/sld.h"

#include <z80ex/z80ex_dasm.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace basz80::debugger {

namespace {

struct Memory {
  std::array<std::uint8_t, 65536> bytes{};
};

Z80EX_BYTE read_byte(Z80EX_WORD address, void* user_data) {
  return static_cast<const Memory*>(user_data)->bytes[address];
}

// "prog.bas|12||0|0|32768|T|": file, line, the file and line of a macro's definition
// (none), the page (0; -1 for a value that is no address), the value, the type, the data.
std::string record(const std::string& source, std::int64_t line, int page, std::int64_t value, char type,
                   const std::string& data) {
  return source + "|" + std::to_string(line) + "||0|" + std::to_string(page) + "|" + std::to_string(value) +
         "|" + type + "|" + data + "\n";
}

}  // namespace

std::string sld_text(const AddressMap& map, std::span<const std::uint8_t> image, const std::string& source) {
  auto memory = std::make_unique<Memory>();
  const std::uint32_t load = std::min<std::uint32_t>(map.image_begin.value_or(map.org), 65536);
  for (std::size_t i = 0; i < image.size() && load + i < 65536; ++i) memory->bytes[load + i] = image[i];

  // The device model of sjasmplus's NOSLOT64K: the 64 KiB in one slot, page 0, as the
  // board has them.
  std::string text =
      "|SLD.data.version|1\n" +
      record(source, 1, -1, -1, 'Z', "pages.size:65536,pages.count:32,slots.count:1,slots.adr:0");
  for (const CodeRange& range : map.code) {
    for (std::uint32_t address = range.begin; address < range.end && address < 65536;) {
      if (range.line > 0) text += record(source, range.line, 0, address, 'T', "");
      char ignored[64];
      int t = 0;
      int t2 = 0;
      const int length = z80ex_dasm(ignored, sizeof ignored, 0, &t, &t2, read_byte,
                                    static_cast<Z80EX_WORD>(address), memory.get());
      address += static_cast<std::uint32_t>(std::max(length, 1));
    }
  }
  for (const NamedAddress& label : map.labels)
    text += record(source, label.line, 0, label.address, 'L', "," + label.name);
  for (const NamedAddress& variable : map.variables)
    text += record(source, variable.line, 0, variable.address, 'L', "," + variable.name);
  for (const NamedValue& constant : map.constants) {
    char* end = nullptr;
    const long value = std::strtol(constant.value.c_str(), &end, 0);
    if (end == constant.value.c_str() || *end != '\0') continue;  // a value the map keeps as text only
    text += record(source, constant.line, -1, static_cast<std::uint32_t>(value) & 0xFFFFU, 'L',
                   "," + constant.name + ",,+equ");
  }
  return text;
}

}  // namespace basz80::debugger
