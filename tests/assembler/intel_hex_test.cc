// The Intel HEX writer: literal texts, pasmo's own --hex output for the examples, and
// the top of memory read back by srec_cat.
#include "assembler/intel_hex.h"

#include <gtest/gtest.h>

#include "asm_helpers.h"

namespace basz80 {
namespace {

using namespace basz80::testing;

// One row of the table: where an image starts, its bytes, and the complete HEX text that must come
// out.
struct Written {
  const char* what;
  std::uint32_t first;
  // Filled from string literals, which end at the first NUL: a row with a zero byte in its image
  // needs an explicit length, or the test would encode fewer bytes than the row shows.
  std::string bytes;
  std::vector<ImageRange> ranges;  ///< empty: the whole image
  const char* hex;
};

// Texts are compared whole, checksums included. In the 8000h row the record is count 05, address
// 8000, type 00, five data bytes and F2: the bytes before the checksum add up to 20Eh, and F2h
// brings the low byte 0Eh to zero. Range ends are exclusive, so 100h to 103h gives three bytes.
const Written kWritten[] = {
    {"no bytes", 0x8000, "", {}, ":00000001FF\r\n"},
    {"LD A,1 / OUT (1),A / HALT at 8000h",
     0x8000,
     "\x3E\x01\xD3\x01\x76",
     {},
     ":058000003E01D30176F2\r\n"
     ":00000001FF\r\n"},
    {"17 bytes at 8003h: records counted from the first address, not aligned",
     0x8003,
     "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11",
     {},
     ":108003000102030405060708090A0B0C0D0E0F10E5\r\n"
     ":01801300115B\r\n"
     ":00000001FF\r\n"},
    {"two full records, upper-case digits",
     0,
     "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF"
     "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF",
     {},
     ":10000000E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEF78\r\n"
     ":10001000F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF68\r\n"
     ":00000001FF\r\n"},
    {"two ranges: the gap between them gets no record",
     0x100,
     std::string(16, '\xEE'),
     {{0x100, 0x103}, {0x10C, 0x10E}},
     ":03010000EEEEEE32\r\n"
     ":02010C00EEEE15\r\n"
     ":00000001FF\r\n"},
    {"ranges that touch, out of order, are one range",
     0x200,
     "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF\xB0\xB1\xB2\xB3",
     {{0x205, 0x214}, {0x200, 0x205}},
     ":10020000A0A1A2A3A4A5A6A7A8A9AAABACADAEAF76\r\n"
     ":04021000B0B1B2B324\r\n"
     ":00000001FF\r\n"},
    {"ranges are cut to the image",
     0x200,
     "\xA0\xA1\xA2\xA3",
     {{0x100, 0x201}, {0x203, 0x300}},
     ":01020000A05D\r\n"
     ":01020300A357\r\n"
     ":00000001FF\r\n"},
    {"a program ending exactly at FFFFh",
     0xFFF0,
     "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10",
     {},
     ":10FFF0000102030405060708090A0B0C0D0E0F1079\r\n"
     ":00000001FF\r\n"},
    {"one byte at FFFFh", 0xFFFF, "\x76", {}, ":01FFFF00768B\r\n:00000001FF\r\n"},
    {"a last record reaching FFFFh",
     0xFFEC,
     "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF\xB0\xB1\xB2\xB3",
     {},
     ":10FFEC00A0A1A2A3A4A5A6A7A8A9AAABACADAEAF8D\r\n"
     ":04FFFC00B0B1B2B33B\r\n"
     ":00000001FF\r\n"},
};

TEST(IntelHex, WritesTheseTexts) {
  for (const Written& c : kWritten) {
    // A row without ranges uses the call that omits the argument, so an explicit empty range list
    // is not exercised here.
    const std::string hex =
        c.ranges.empty() ? intel_hex(c.first, c.bytes) : intel_hex(c.first, c.bytes, c.ranges);
    EXPECT_EQ(hex, c.hex) << c.what;
  }
}

// The same source goes through pasmo twice: its binary output, encoded by intel_hex, must equal
// its HEX output character for character.
TEST(IntelHex, IsWhatPasmoWritesForTheExamples) {
  for (const char* name : kExamples) {
    // Decimal text, because std::stoul below reads the same string: 8000h would stop at the h and
    // give 8000.
    for (const char* org : {"0", "32768"}) {
      const std::string text = example_text(name, org);
      const std::string binary = pasmo_by_hand(text, "--bin");
      // Stops on a nearly empty image, which would leave the HEX comparison with next to nothing
      // to compare.
      ASSERT_GT(binary.size(), 10u) << name;
      EXPECT_EQ(intel_hex(std::stoul(org), binary), pasmo_by_hand(text, "--hex")) << name << " at " << org;
    }
  }
}

TEST(IntelHex, IsWhatPasmoWritesForAnImageWithAGap) {
  // pasmo fills the gap between two ORGs with zeros, in the binary and in the HEX file.
  const std::string text =
      "              ORG 8005h\r\n"
      "              LD A,1\r\n"
      "              OUT (1),A\r\n"
      "              ORG 8040h\r\n"
      "              DB 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19\r\n"
      "              HALT\r\n"
      "              END\r\n";
  const std::string binary = pasmo_by_hand(text, "--bin");
  // The image covers 8005h to 8053h: 4 bytes of code, 55 zeros for the gap and 20 bytes from
  // 8040h, 79 in all. The size proves the gap is in the binary before the texts are compared.
  ASSERT_EQ(binary.size(), 0x8054u - 0x8005u);
  EXPECT_EQ(intel_hex(0x8005, binary), pasmo_by_hand(text, "--hex"));
}

/// The memory srec_cat reads from `hex`, from address 0 to the last byte it holds;
/// srec_cat must accept the text without a word.
std::string read_back_by_srec_cat(const std::string& hex) {
  TempDir dir;
  // The stream is a temporary, closed at the end of this statement, so the text is written out
  // before srec_cat opens the file.
  std::ofstream(dir.path() / "p.hex", std::ios::binary) << hex;
  const std::string command = std::string(BASZ80_TEST_SREC_CAT) + " " + (dir.path() / "p.hex").string() +
                              " -intel -o " + (dir.path() / "p.bin").string() + " -binary 2>" +
                              (dir.path() / "p.err").string();
  // Non-fatal checks, since a gtest fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(read_bytes(dir.path() / "p.err"), "") << command;
  return read_bytes(dir.path() / "p.bin");
}

struct Top {
  const char* what;
  std::uint32_t first;
  // Needs more than 16 bits: an image that includes FFFFh has its end at 10000h.
  std::uint32_t end;               ///< one past the image's last byte
  std::vector<ImageRange> ranges;  ///< empty: the whole image
};

const Top kTop[] = {
    {"a program ending exactly at FFFFh", 0xFFF0, 0x10000, {}},
    {"a last record reaching FFFFh", 0xFFEC, 0x10000, {}},
    {"a last record starting past FFEFh", 0xFFE0, 0xFFF5, {}},
    {"one byte at FFFFh", 0xFFFF, 0x10000, {}},
    {"the whole memory", 0, 0x10000, {}},
    {"ranges with the last one ending at FFFFh", 0xFF00, 0x10000, {{0xFF00, 0xFF05}, {0xFFF7, 0x10000}}},
};

TEST(IntelHex, TheTopOfMemoryReadsBackAsTheImage) {
  for (const Top& c : kTop) {
    // No byte is zero, so a byte srec_cat did not find shows as a zero.
    std::string image;
    // The values lie between 1 and 255; address FFF0h, for one, gives 154. As 7 and 255 share no
    // factor, a value comes back only after 255 addresses, so a record placed 16 or 256 bytes off
    // would not match.
    for (std::uint32_t address = c.first; address < c.end; ++address)
      image += static_cast<char>((address * 7 + 3) % 255 + 1);
    const std::vector<ImageRange> ranges =
        c.ranges.empty() ? std::vector<ImageRange>{{c.first, c.end}} : c.ranges;
    // The size comes from the last range alone, so a row must list its ranges in ascending order.
    // Addresses outside the ranges stay zero, as in the binary file, which starts at address 0.
    std::string memory(ranges.back().end, '\0');
    for (const ImageRange& range : ranges)
      for (std::uint32_t address = range.begin; address < range.end; ++address)
        memory[address] = image[address - c.first];

    const std::string hex =
        c.ranges.empty() ? intel_hex(c.first, image) : intel_hex(c.first, image, c.ranges);
    EXPECT_EQ(read_back_by_srec_cat(hex), memory) << c.what;
  }
}

}  // namespace
}  // namespace basz80
