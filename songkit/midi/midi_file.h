#pragma once
// The pieces of a Standard MIDI File: variable-length quantities, meta events,
// track chunks with their delta times, and the header chunk.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace songkit {

using ByteBuffer = std::vector<std::uint8_t>;

// The songs' own clock, so ticks need no rounding.
inline constexpr std::uint16_t kMidiDivision = 48;
// What a variable-length quantity of four bytes holds: the longest delta time,
// and so the last tick a file may use.
inline constexpr std::uint32_t kLargestVariableLength = 0x0FFFFFFF;
// A tempo event holds microseconds per quarter note in three bytes.
inline constexpr std::uint32_t kSlowestTempo = 0xFFFFFF;

// Status bytes (a channel message's carries its channel in the low nibble).
inline constexpr std::uint8_t kNoteOffStatus = 0x80;
inline constexpr std::uint8_t kNoteOnStatus = 0x90;
inline constexpr std::uint8_t kProgramChangeStatus = 0xC0;
inline constexpr std::uint8_t kMetaStatus = 0xFF;

// Meta event types.
inline constexpr std::uint8_t kSequenceNameMeta = 0x03;
inline constexpr std::uint8_t kInstrumentNameMeta = 0x04;
inline constexpr std::uint8_t kEndOfTrackMeta = 0x2F;
inline constexpr std::uint8_t kTempoMeta = 0x51;
inline constexpr std::uint8_t kTimeSignatureMeta = 0x58;
inline constexpr std::uint8_t kKeySignatureMeta = 0x59;

struct MidiEvent {
  std::int32_t tick;  // from the start of the track
  ByteBuffer bytes;   // a channel message with its status byte, or a whole meta event
};

// Appends `value` (at most kLargestVariableLength) in 1 to 4 bytes, 7 bits each, high first.
void AppendVariableLength(ByteBuffer& out, std::uint32_t value);

// FF type length data.
ByteBuffer MetaEvent(std::uint8_t type, std::span<const std::uint8_t> data);
ByteBuffer TextMetaEvent(std::uint8_t type, std::string_view text);

// The meta events of the stream's control tokens. Each is empty when its value names
// nothing: a tempo of 0, a time signature code without a name, a key code that is
// not one of the fifteen keys.
ByteBuffer TempoEvent(std::int32_t beatsPerMinute);
ByteBuffer TimeSignatureEvent(std::int32_t timeCode);
ByteBuffer KeySignatureEvent(std::int32_t keyCode);

// An MTrk chunk: `events` in their order (ticks never going back), with running
// status, then the end-of-track event at `endTick` (no earlier than the last event).
ByteBuffer EncodeTrackChunk(std::span<const MidiEvent> events, std::int32_t endTick);

// The same, event by event, for tracks too long to hold as MidiEvents first.
struct TrackBody {
  ByteBuffer bytes;
  std::int32_t previousTick = 0;
  std::uint8_t runningStatus = 0;  // none
};
void AppendTrackEvent(TrackBody& body, std::int32_t tick, std::span<const std::uint8_t> event);
// The chunk of what the body holds, ending at `endTick`; the body is left empty.
ByteBuffer FinishTrackChunk(TrackBody& body, std::int32_t endTick);

// The MThd chunk (format 1, kMidiDivision ticks to the quarter note) and the track chunks.
ByteBuffer EncodeMidiFile(std::span<const ByteBuffer> trackChunks);

}  // namespace songkit
