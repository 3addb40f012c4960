#pragma once
// Song bytes to song text.
#include <cstdint>
#include <span>
#include <string>

#include "text/source_lines.h"

namespace sngtool {

// The text form of any bytes at all: assembling it gives back exactly `bytes`.
std::string Disassemble(std::span<const std::uint8_t> bytes);

// Where the lines of Disassemble(bytes) stand, without writing the text: one line per
// stream token, the song-end or no-song-end line, the trailing rows.
SourceLines DisassemblyLines(std::span<const std::uint8_t> bytes);

}  // namespace sngtool
