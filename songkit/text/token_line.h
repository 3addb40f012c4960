#pragma once
// The line of the song text that writes one token of the stream, as the disassembler
// writes it.
#include <string>

#include "core/stream_tokens.h"

namespace songkit {

std::string TokenLine(const core::Token& token);

}  // namespace songkit
