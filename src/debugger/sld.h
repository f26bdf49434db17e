// --sld FILE: the debug data of sjasmplus (SLD, version 1), so that DeZog, the Z80
// debugger for VS Code, shows the BASIC source while it steps the machine code.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "assembler/address_map.h"

namespace basz80::debugger {

/// The SLD text of a program: the device model of one 64 KiB slot (Z), a trace record
/// (T) at every instruction start of each BASIC line, a label record (L) for each label,
/// sub and variable, and one for each constant as an equate (page -1, "+equ").
/// `image` holds the bytes from map.image_begin (map.org when unset) on; `source` is
/// the file the records name.
std::string sld_text(const AddressMap& map, std::span<const std::uint8_t> image, const std::string& source);

}  // namespace basz80::debugger
