#pragma once
// Song bytes to song text.
#include <cstdint>
#include <span>
#include <string>

namespace sngtool {

// The text form of any bytes at all: assembling it gives back exactly `bytes`.
std::string Disassemble(std::span<const std::uint8_t> bytes);

}  // namespace sngtool
