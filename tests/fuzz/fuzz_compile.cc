// libFuzzer target: any bytes as a source, compiled in memory. The first byte picks
// the options, so every output path is exercised.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driver/compile.h"
#include "driver/console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  basz80::Options options;
  options.syntax = (data[0] & 1) != 0 ? basz80::Syntax::pasmo : basz80::Syntax::classic;
  options.annotate = (data[0] & 2) != 0;
  options.warnings = (data[0] & 4) != 0;
  const std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);
  basz80::compile_text(source, options);
  basz80::name_field(source.substr(0, 300));
  return 0;
}
