/*
 * Encodes MIDI data from the inside out: values become meta events, events become track bytes with
 * delta times, and those become chunks and a file. TrackBody carries the last tick and the running
 * status from one append to the next, so events must be added in time order. FinishTrackChunk
 * comes last, because a chunk begins with its length, which is known only once the body is
 * complete.
 */
#include "midi/midi_file.h"

#include <algorithm>
#include <optional>

#include "core/stream_tokens.h"

namespace songkit {
namespace {

constexpr std::uint32_t kMicrosecondsPerMinute = 60'000'000;
constexpr std::uint8_t kThirtySecondsPerQuarter = 8;
constexpr std::uint8_t kMajor = 0;

// MIDI clocks in a whole note, 24 to the quarter.
constexpr std::int32_t kClocksPerWhole = 96;

// Key codes 1 to 15: C major, then one to seven sharps, then one to seven flats.
constexpr std::int32_t kFirstKeyCode = 1;
constexpr std::int32_t kLastSharpKeyCode = 8;
constexpr std::int32_t kLastKeyCode = 15;

void AppendBigEndian32(ByteBuffer& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendBigEndian16(ByteBuffer& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// Only these statuses, 0x80 to 0xEF, may be left out when they repeat.
bool IsChannelMessage(std::uint8_t status) { return status >= 0x80 && status < 0xF0; }

}  // namespace

void AppendVariableLength(ByteBuffer& out, std::uint32_t value) {
  value = std::min(value, kLargestVariableLength);
  // Finds the highest group of 7 bits that is not zero; the groups above the last are then written
  // with the top bit set. For 200 the shift falls to 7, which gives 0x81 and 0x48. A value of 0
  // still takes one byte.
  int shift = 21;
  while (shift > 0 && (value >> shift) == 0) shift -= 7;
  for (; shift > 0; shift -= 7) out.push_back(static_cast<std::uint8_t>(0x80 | ((value >> shift) & 0x7F)));
  out.push_back(static_cast<std::uint8_t>(value & 0x7F));
}

ByteBuffer MetaEvent(std::uint8_t type, std::span<const std::uint8_t> data) {
  ByteBuffer event = {kMetaStatus, type};
  AppendVariableLength(event, static_cast<std::uint32_t>(data.size()));
  event.insert(event.end(), data.begin(), data.end());
  return event;
}

ByteBuffer TextMetaEvent(std::uint8_t type, std::string_view text) {
  return MetaEvent(type, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

ByteBuffer TempoEvent(std::int32_t beatsPerMinute) {
  if (beatsPerMinute <= 0) return {};
  // Adding half the divisor rounds to the nearest: 7 beats per minute give 8571429, not 8571428.
  // At 3 the result would be 20000000, more than three bytes hold, so kSlowestTempo is used.
  const auto bpm = static_cast<std::uint32_t>(beatsPerMinute);
  // The nearest whole microsecond; below 4 beats per minute the slowest tempo a file holds.
  const std::uint32_t microseconds = std::min((kMicrosecondsPerMinute + bpm / 2) / bpm, kSlowestTempo);
  const std::uint8_t data[] = {static_cast<std::uint8_t>(microseconds >> 16),
                               static_cast<std::uint8_t>(microseconds >> 8), static_cast<std::uint8_t>(microseconds)};
  return MetaEvent(kTempoMeta, data);
}

ByteBuffer TimeSignatureEvent(std::int32_t timeCode) {
  const std::optional<core::TimeSignatureMeter> meter = core::TimeSignatureMeterOf(timeCode);
  if (!meter) return {};
  // A compound meter (6/8) clicks on the dotted beat, three of its beats.
  const bool compound = meter->numerator > 3 && meter->numerator % 3 == 0;
  // For 6/8 the power is 3, so a beat is 96 >> 3 = 12 clocks and the click comes every 36. In 3/4
  // a beat is 24 clocks, and a numerator of 3 does not count as compound.
  const std::int32_t clocksPerBeat = kClocksPerWhole >> meter->denominatorPower;
  const std::uint8_t data[] = {static_cast<std::uint8_t>(meter->numerator),
                               static_cast<std::uint8_t>(meter->denominatorPower),
                               static_cast<std::uint8_t>(compound ? 3 * clocksPerBeat : clocksPerBeat),
                               kThirtySecondsPerQuarter};
  return MetaEvent(kTimeSignatureMeta, data);
}

ByteBuffer KeySignatureEvent(std::int32_t keyCode) {
  if (keyCode < kFirstKeyCode || keyCode > kLastKeyCode) return {};
  // Code 3 gives 2 sharps, code 8 gives 7, and code 10 gives -2 for two flats, stored as the byte
  // 0xFE.
  const std::int32_t sharps =
      keyCode <= kLastSharpKeyCode ? keyCode - kFirstKeyCode : -(keyCode - kLastSharpKeyCode);
  const std::uint8_t data[] = {static_cast<std::uint8_t>(sharps), kMajor};
  return MetaEvent(kKeySignatureMeta, data);
}

void AppendTrackEvent(TrackBody& body, std::int32_t tick, std::span<const std::uint8_t> event) {
  // Returns before the delta time is written, since a delta with no event after it would put the
  // rest of the track out of step. The time is not lost: the next event counts from the same
  // previous tick.
  if (event.empty()) return;
  // A tick before the previous one gets a delta of 0; a negative difference would turn into a huge
  // unsigned one.
  AppendVariableLength(body.bytes, static_cast<std::uint32_t>(std::max(tick - body.previousTick, 0)));
  body.previousTick = std::max(body.previousTick, tick);
  const std::uint8_t status = event.front();
  const bool repeatsStatus = IsChannelMessage(status) && status == body.runningStatus;
  // The status byte is skipped when it equals the last one written, which a reader then supplies
  // itself.
  body.bytes.insert(body.bytes.end(), event.begin() + (repeatsStatus ? 1 : 0), event.end());
  // Meta events end running status for readers that follow the standard to the letter.
  body.runningStatus = IsChannelMessage(status) ? status : 0;
}

ByteBuffer FinishTrackChunk(TrackBody& body, std::int32_t endTick) {
  // The end event has a delta time too, which keeps the silence after the last event.
  AppendVariableLength(body.bytes, static_cast<std::uint32_t>(std::max(endTick - body.previousTick, 0)));
  const ByteBuffer endOfTrack = MetaEvent(kEndOfTrackMeta, {});
  body.bytes.insert(body.bytes.end(), endOfTrack.begin(), endOfTrack.end());
  ByteBuffer chunk = {'M', 'T', 'r', 'k'};
  // The length counts the body alone, without these eight bytes of chunk header.
  AppendBigEndian32(chunk, static_cast<std::uint32_t>(body.bytes.size()));
  chunk.insert(chunk.end(), body.bytes.begin(), body.bytes.end());
  body = TrackBody{};
  return chunk;
}

ByteBuffer EncodeTrackChunk(std::span<const MidiEvent> events, std::int32_t endTick) {
  TrackBody body;
  for (const MidiEvent& event : events) AppendTrackEvent(body, event.tick, event.bytes);
  return FinishTrackChunk(body, endTick);
}

ByteBuffer EncodeMidiFile(std::span<const ByteBuffer> trackChunks) {
  constexpr std::uint32_t kHeaderLength = 6;
  constexpr std::uint16_t kFormat = 1;
  ByteBuffer file = {'M', 'T', 'h', 'd'};
  // The six bytes are the three 16-bit fields that follow: format, number of tracks and division.
  AppendBigEndian32(file, kHeaderLength);
  AppendBigEndian16(file, kFormat);
  AppendBigEndian16(file, static_cast<std::uint16_t>(trackChunks.size()));
  AppendBigEndian16(file, kMidiDivision);
  for (const ByteBuffer& chunk : trackChunks) file.insert(file.end(), chunk.begin(), chunk.end());
  return file;
}

}  // namespace songkit
