/*
 * Works out how long a MIDI file plays by walking its events, without making sound. TimeMidiFile
 * checks the header and hands each track to ReadTrack, which returns the track's end tick and adds
 * its tempo changes to one list shared by the tracks. The list is then sorted by tick, and the
 * stretches between changes are summed into seconds. ByteReader notes a failure and carries on, so
 * its callers read a group of fields and check once.
 */
#include "render/midi_timing.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace sngtool {
namespace {

constexpr std::uint32_t kDefaultMicrosecondsPerQuarter = 500000;
constexpr std::uint8_t kMetaStatus = 0xFF;
constexpr std::uint8_t kTempoMeta = 0x51;
constexpr std::uint8_t kEndOfTrackMeta = 0x2F;

struct TempoChange {
  std::int64_t tick;
  std::uint32_t microsecondsPerQuarter;
};

// Reads bytes front to back; a read past the end sets `failed` and gives zeros.
struct ByteReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  bool failed = false;

  bool AtEnd() const { return at >= bytes.size(); }
  std::uint8_t Byte() {
    if (at >= bytes.size()) {
      failed = true;
      return 0;
    }
    return bytes[at++];
  }
  std::uint32_t BigEndian(int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | Byte();
    return value;
  }
  // A variable-length quantity: at most four bytes of seven bits.
  std::uint32_t VariableLength() {
    // The high bit says that another byte follows: 0x81 0x48 gives 1 * 128 + 72 = 200. A fourth
    // byte with that bit still set is a failure.
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t byte = Byte();
      value = value << 7 | (byte & 0x7F);
      if ((byte & 0x80) == 0) return value;
    }
    failed = true;
    return value;
  }
  void Skip(std::size_t count) {
    // Compared with the bytes left, not as at + count, which could wrap for a huge count.
    if (count > bytes.size() - std::min(at, bytes.size())) {
      failed = true;
      at = bytes.size();
    } else {
      at += count;
    }
  }
};

// The data bytes of a channel message with this status.
int DataBytes(std::uint8_t status) {
  // Program change (0xC0) and channel pressure (0xD0) carry one data byte.
  const std::uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Walks one track chunk's events: its tempo changes go to `tempos`; returns its end tick.
std::int64_t ReadTrack(ByteReader track, std::vector<TempoChange>* tempos, bool* ok) {
  std::int64_t tick = 0;
  std::uint8_t runningStatus = 0;
  while (!track.AtEnd() && !track.failed) {
    tick += track.VariableLength();
    std::uint8_t status = track.Byte();
    if (status == kMetaStatus) {
      const std::uint8_t type = track.Byte();
      const std::uint32_t length = track.VariableLength();
      if (type == kTempoMeta && length == 3) {
        tempos->push_back({tick, track.BigEndian(3)});
      } else {
        track.Skip(length);
      }
      // The event's delta time is already in `tick`, so a rest before the end of the track counts.
      if (type == kEndOfTrackMeta) break;
    } else if (status == 0xF0 || status == 0xF7) {
      track.Skip(track.VariableLength());
    } else {
      if (status < 0x80) {  // running status: this byte is the first data byte
        // A data byte with no channel message before it has no status to repeat.
        if (runningStatus == 0) track.failed = true;
        status = runningStatus;
        // Steps back so that Skip counts this byte among the data bytes.
        --track.at;
      }
      runningStatus = status;
      track.Skip(static_cast<std::size_t>(DataBytes(status)));
    }
  }
  if (track.failed) *ok = false;
  return tick;
}

}  // namespace

MidiTiming TimeMidiFile(std::span<const std::uint8_t> file) {
  MidiTiming timing;
  ByteReader reader{file};
  if (reader.BigEndian(4) != 0x4D546864 || reader.BigEndian(4) != 6) return timing;  // "MThd"
  const std::uint32_t format = reader.BigEndian(2);
  const std::uint32_t trackCount = reader.BigEndian(2);
  const std::uint32_t division = reader.BigEndian(2);
  // Format 2 holds independent sequences, and a division with its high bit set counts in SMPTE
  // frames, so neither fits the sum below.
  if (reader.failed || format > 1 || division == 0 || (division & 0x8000) != 0) return timing;

  std::vector<TempoChange> tempos;
  bool ok = true;
  for (std::uint32_t tracksRead = 0; tracksRead < trackCount && ok;) {
    const std::uint32_t chunkType = reader.BigEndian(4);
    const std::uint32_t length = reader.BigEndian(4);
    // The test for failure comes first; together they keep the subspan inside the file.
    if (reader.failed || length > file.size() - reader.at) return timing;
    const ByteReader chunk{file.subspan(reader.at, length)};
    reader.Skip(length);
    if (chunkType != 0x4D54726B) continue;  // not "MTrk": a chunk of another kind is no track
    timing.endTick = std::max(timing.endTick, ReadTrack(chunk, &tempos, &ok));
    ++tracksRead;
  }
  if (!ok) return timing;

  // At one tick the tempo read last holds.
  std::stable_sort(tempos.begin(), tempos.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  // With 480 ticks per quarter, a change to 250,000 at tick 960 and the end at 1920, the stretches
  // are 1,000,000 and 500,000 microseconds: 1.5 seconds.
  double microseconds = 0;
  std::int64_t tick = 0;
  std::uint32_t microsecondsPerQuarter = kDefaultMicrosecondsPerQuarter;
  for (const TempoChange& change : tempos) {
    // A change at or past the end has no time left to act on.
    if (change.tick >= timing.endTick) break;
    microseconds += static_cast<double>(change.tick - tick) * microsecondsPerQuarter / division;
    tick = change.tick;
    microsecondsPerQuarter = change.microsecondsPerQuarter;
  }
  microseconds += static_cast<double>(timing.endTick - tick) * microsecondsPerQuarter / division;
  timing.endSeconds = microseconds / 1e6;
  timing.ok = true;
  return timing;
}

}  // namespace sngtool
