#pragma once
// Short names (at most 10 bytes, a song track's name field) of the General MIDI
// programs, for tracks whose MIDI file names none.
#include <cstdint>
#include <string_view>

namespace songkit {

inline constexpr std::uint8_t kDrumChannel = 9;

// The name of `program` (0..127) on `channel`; channel 9 plays drums.
std::string_view InstrumentName(std::uint8_t channel, std::int32_t program);

}  // namespace songkit
