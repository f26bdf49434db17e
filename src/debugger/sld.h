// --sld FILE: the debug data of sjasmplus (SLD, version 1), so that DeZog, the Z80
// debugger for VS Code, shows the BASIC source while it steps the machine code.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "assembler/address_map.h"

namespace basz80::debugger {

/// The SLD text of a program: a trace record (T) at every instruction start of each
/// BASIC line, a function record (F) for each label a CALL goes to, a label record (L)
/// for the other labels and for the variables, an equate record (E) for each constant.
/// `image` holds the bytes from map.image_begin (map.org when unset) on; `source` is
/// the file the records name.
std::string sld_text(const AddressMap& map, std::span<const std::uint8_t> image, const std::string& source);

}  // namespace basz80::debugger
