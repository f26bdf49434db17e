#include "assembler/intel_hex.h"

#include <algorithm>

namespace basz80 {

namespace {

constexpr std::uint32_t kMemorySize = 0x10000;
constexpr std::uint32_t kRecordBytes = 16;

void append_byte(std::string& text, unsigned value, unsigned& sum) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  text += kDigits[(value >> 4) & 0xF];
  text += kDigits[value & 0xF];
  sum += value;
}

// `:LLAAAA00DD...CC` and CR LF for `data` at `address`.
void append_data_record(std::string& text, std::uint32_t address, std::string_view data) {
  unsigned sum = 0;
  text += ':';
  append_byte(text, static_cast<unsigned>(data.size()), sum);
  append_byte(text, address >> 8, sum);
  append_byte(text, address & 0xFF, sum);
  append_byte(text, 0x00, sum);
  for (char byte : data) append_byte(text, static_cast<unsigned char>(byte), sum);
  unsigned ignored = 0;
  append_byte(text, (0x100 - (sum & 0xFF)) & 0xFF, ignored);
  text += "\r\n";
}

}  // namespace

std::string intel_hex(std::uint32_t first, std::string_view bytes) {
  return intel_hex(first, bytes, {{first, kMemorySize}});  // cut to the image below
}

std::string intel_hex(std::uint32_t first, std::string_view bytes, const std::vector<ImageRange>& ranges) {
  const std::uint32_t image_end =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{first} + bytes.size(), kMemorySize));
  std::vector<ImageRange> runs;
  for (const ImageRange& range : ranges) {
    const ImageRange cut{std::max(range.begin, first), std::min(range.end, image_end)};
    if (cut.begin < cut.end) runs.push_back(cut);
  }
  std::sort(runs.begin(), runs.end(),
            [](const ImageRange& a, const ImageRange& b) { return a.begin < b.begin; });
  std::vector<ImageRange> merged;
  for (const ImageRange& run : runs) {
    if (!merged.empty() && run.begin <= merged.back().end)
      merged.back().end = std::max(merged.back().end, run.end);
    else
      merged.push_back(run);
  }

  std::string text;
  for (const ImageRange& run : merged) {
    text.reserve(text.size() + (run.end - run.begin) / kRecordBytes * 45 + 45);
    for (std::uint32_t address = run.begin; address < run.end; address += kRecordBytes) {
      const std::uint32_t count = std::min(kRecordBytes, run.end - address);
      append_data_record(text, address, bytes.substr(address - first, count));
    }
  }
  text += ":00000001FF\r\n";
  return text;
}

}  // namespace basz80
