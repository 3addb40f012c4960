/*
 * Parses a MIDI file in one pass: the header is checked, then chunks are walked until the declared
 * number of tracks has been read, each through a cursor bounded by its chunk. Notes and program
 * changes go to their own track, while tempo and signature events of all tracks gather in shared
 * lists that are sorted at the end. The reading functions return false on a fault, after noting
 * its offset and text in the shared reading, and their callers stop at once. The result counts as
 * complete only when `ok` is set, which is the last step.
 */
#include "midi/midi_reader.h"

#include <algorithm>
#include <limits>

#include "songkit/messages.h"
#include "midi/midi_file.h"

namespace songkit {
namespace {

constexpr std::uint8_t kSysExStatus = 0xF0;
constexpr std::uint8_t kSysExContinuation = 0xF7;
constexpr std::uint8_t kChannelPressureStatus = 0xD0;
constexpr std::uint8_t kSystemStatus = 0xF0;

constexpr std::int64_t kChunkHeaderSize = 8;
constexpr std::int64_t kHeaderDataSize = 6;
constexpr std::int32_t kLongestVariableLength = 4;

// The caller must have checked that `count` bytes, at most 4, lie at `at`. The three bytes 07 A1
// 20 give 500000.
std::uint32_t BigEndian(std::span<const std::uint8_t> bytes, std::int64_t at, std::int32_t count) {
  std::uint32_t value = 0;
  for (std::int32_t i = 0; i < count; ++i) value = (value << 8) | bytes[static_cast<std::size_t>(at + i)];
  return value;
}

// A reader over one chunk's bytes; offsets are file offsets.
struct Cursor {
  // The whole file rather than the chunk, so `at` can serve directly as the offset of a fault.
  std::span<const std::uint8_t> file;
  std::int64_t at;
  std::int64_t end;  // of the chunk
  MidiFileReading* reading;
};

// Keeps the first fault only.
bool Fail(Cursor& cursor, std::int64_t offset, std::string what) {
  if (cursor.reading->error.empty()) {
    cursor.reading->errorOffset = offset;
    cursor.reading->error = std::move(what);
  }
  // The result is false in either case, so a caller can report and leave in one statement.
  return false;
}

bool TakeByte(Cursor& cursor, std::uint8_t* value, const char* what) {
  // The bound is the chunk's end, not the file's, so a damaged track cannot run on into the next
  // chunk.
  if (cursor.at >= cursor.end) return Fail(cursor, cursor.at, std::string(what) + " runs past the end of its track chunk");
  *value = cursor.file[static_cast<std::size_t>(cursor.at++)];
  return true;
}

bool TakeVariableLength(Cursor& cursor, std::int64_t* value, const char* what) {
  const std::int64_t start = cursor.at;
  *value = 0;
  // Four bytes of 7 bits give at most 0x0FFFFFFF. The bytes 81 48 give (1 << 7) | 0x48 = 200, and
  // the clear top bit of 48 ends the quantity.
  for (std::int32_t i = 0; i < kLongestVariableLength; ++i) {
    std::uint8_t byte = 0;
    if (!TakeByte(cursor, &byte, what)) return false;
    *value = (*value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) return true;
  }
  // Points at the first byte of the quantity, where a quantity cut short by the chunk's end is
  // reported at that end.
  return Fail(cursor, start, std::string(what) + " is a variable-length quantity of more than 4 bytes");
}

bool TakeDataByte(Cursor& cursor, std::uint8_t* value) {
  // Kept because TakeByte moves the cursor on, and the fault belongs to the byte just read.
  const std::int64_t offset = cursor.at;
  if (!TakeByte(cursor, value, "a channel message")) return false;
  if ((*value & 0x80) != 0) return Fail(cursor, offset, "status byte " + HexByte(*value) + " where a data byte belongs");
  return true;
}

// Meant for channel statuses, 0x80 to 0xEF; the system statuses have been dealt with before this
// is asked.
std::int32_t DataBytesOf(std::uint8_t status) {
  const std::uint8_t kind = status & 0xF0;
  return kind == kProgramChangeStatus || kind == kChannelPressureStatus ? 1 : 2;
}

bool ReadMeta(Cursor& cursor, std::int64_t tick, std::int32_t trackIndex, MidiTrack& track, bool* ended) {
  MidiFileReading& reading = *cursor.reading;
  // ReadTrack has already taken the status byte, so the event begins one byte back.
  const std::int64_t eventOffset = cursor.at - 1;
  std::uint8_t type = 0;
  std::int64_t length = 0;
  if (!TakeByte(cursor, &type, "a meta event") || !TakeVariableLength(cursor, &length, "a meta event's length")) {
    return false;
  }
  // Must come before subspan, which does not check its range.
  if (length > cursor.end - cursor.at) {
    return Fail(cursor, eventOffset, "a meta event of " + std::to_string(length) + " bytes runs past the end of its track chunk");
  }
  const std::span<const std::uint8_t> data = cursor.file.subspan(static_cast<std::size_t>(cursor.at), static_cast<std::size_t>(length));
  // The cursor passes the data before the type is looked at, so events of unknown type are skipped
  // by their length alone.
  cursor.at += length;
  // Tempo and signature events must have their exact size, which also makes the fixed indexes into
  // `data` below valid.
  const auto needs = [&](std::int64_t size, const char* name) {
    if (length == size) return true;
    return Fail(cursor, eventOffset,
                std::string("a ") + name + " event of " + std::to_string(length) + " bytes, not " + std::to_string(size));
  };
  switch (type) {
    case kSequenceNameMeta:
      // An empty name does not count as the first: a later event can still fill it.
      if (track.name.empty()) track.name.assign(data.begin(), data.end());
      return true;
    case kInstrumentNameMeta:
      if (track.instrumentName.empty()) track.instrumentName.assign(data.begin(), data.end());
      return true;
    // Ends the loop in ReadTrack; bytes left in the chunk after this event are not read.
    case kEndOfTrackMeta: *ended = true; return true;
    case kTempoMeta:
      if (!needs(3, "tempo")) return false;
      reading.tempos.push_back(MidiTempo{tick, trackIndex, BigEndian(data, 0, 3)});
      return true;
    case kTimeSignatureMeta:
      if (!needs(4, "time signature")) return false;
      reading.timeSignatures.push_back(MidiTimeSignature{tick, trackIndex, data[0], data[1]});
      return true;
    case kKeySignatureMeta:
      if (!needs(2, "key signature")) return false;
      // The signed cast turns the byte 0xFE into -2, two flats.
      reading.keySignatures.push_back(MidiKeySignature{tick, trackIndex, static_cast<std::int8_t>(data[0]), data[1] != 0});
      return true;
    default: return true;  // texts, markers, ports, sequencer data: the song has no use for them
  }
}

// Reads events until the end-of-track event or the end of the chunk, whichever comes first; a
// chunk without that event is accepted. `track` is filled as it goes, so after a fault it holds
// the events before it.
bool ReadTrack(Cursor& cursor, std::int32_t trackIndex, MidiTrack& track) {
  std::int64_t tick = 0;
  std::uint8_t runningStatus = 0;  // none
  bool ended = false;
  while (cursor.at < cursor.end && !ended) {
    std::int64_t delta = 0;
    if (!TakeVariableLength(cursor, &delta, "a delta time")) return false;
    // Held at the limit on each step, so the sum stays far below what 64 bits hold however many
    // deltas follow.
    tick = std::min(tick + delta, kLatestMidiTick);
    const std::int64_t statusOffset = cursor.at;
    std::uint8_t status = 0;
    if (!TakeByte(cursor, &status, "an event")) return false;
    std::uint8_t data[2] = {0, 0};
    std::int32_t dataRead = 0;
    if ((status & 0x80) == 0) {
      if (runningStatus == 0) return Fail(cursor, statusOffset, "data byte " + HexByte(status) + " with no running status");
      // This byte is already the first data byte, so it is kept and the earlier status stands in.
      // After 90 3C 40, the bytes 3C 00 behind a delta time read as a note-on of key 3C with
      // velocity 0.
      data[dataRead++] = status;
      status = runningStatus;
    }
    if (status == kMetaStatus) {
      // Meta events leave running status as it was, as most readers do.
      if (!ReadMeta(cursor, tick, trackIndex, track, &ended)) return false;
      continue;
    }
    if (status == kSysExStatus || status == kSysExContinuation) {
      // Channel messages after a system-exclusive event must give their status again.
      runningStatus = 0;
      std::int64_t length = 0;
      if (!TakeVariableLength(cursor, &length, "a system-exclusive event's length")) return false;
      if (length > cursor.end - cursor.at) {
        return Fail(cursor, statusOffset, "a system-exclusive event of " + std::to_string(length) +
                                              " bytes runs past the end of its track chunk");
      }
      cursor.at += length;
      continue;
    }
    // F0, F7 and FF were handled above, so what is caught here is F1 to F6 and F8 to FE.
    if ((status & 0xF0) == kSystemStatus) {
      return Fail(cursor, statusOffset, "status byte " + HexByte(status) + " does not belong in a file");
    }
    runningStatus = status;
    const std::int32_t needed = DataBytesOf(status);
    // Under running status one data byte is already in place, so a program change needs no more
    // and a note needs one.
    while (dataRead < needed) {
      if (!TakeDataByte(cursor, &data[dataRead++])) return false;
    }
    const auto channel = static_cast<std::uint8_t>(status & 0x0F);
    switch (status & 0xF0) {
      case kNoteOnStatus:
        track.events.push_back(MidiChannelEvent{tick, MidiChannelEventKind::NoteOn, channel, data[0], data[1]});
        break;
      case kNoteOffStatus:
        track.events.push_back(MidiChannelEvent{tick, MidiChannelEventKind::NoteOff, channel, data[0], data[1]});
        break;
      case kProgramChangeStatus:
        track.events.push_back(MidiChannelEvent{tick, MidiChannelEventKind::ProgramChange, channel, data[0], 0});
        break;
      // Their data bytes have been read and their delta time counted, so dropping them does not
      // shift later events.
      default: break;  // controllers, pressure, pitch bend
    }
  }
  track.endTick = tick;
  return true;
}

}  // namespace

MidiFileReading ReadMidiFile(std::span<const std::uint8_t> file) {
  MidiFileReading reading;
  const auto size = static_cast<std::int64_t>(file.size());
  // This cursor is never advanced; it lets header faults go through Fail like those in tracks.
  Cursor header{file, 0, size, &reading};
  const auto fail = [&](std::int64_t offset, std::string what) {
    Fail(header, offset, std::move(what));
    return reading;
  };
  if (size < 4 || !std::equal(file.begin(), file.begin() + 4, "MThd")) {
    return fail(0, "not a Standard MIDI File: it does not begin with an MThd chunk");
  }
  // All fixed header fields lie within these 14 bytes, so the reads below need no further check.
  if (size < kChunkHeaderSize + kHeaderDataSize) return fail(size, "the file ends inside its MThd chunk");
  const std::int64_t headerLength = BigEndian(file, 4, 4);
  if (headerLength < kHeaderDataSize) {
    return fail(4, "an MThd chunk of " + std::to_string(headerLength) + " bytes, not at least 6");
  }
  if (headerLength > size - kChunkHeaderSize) return fail(4, "the MThd chunk runs past the end of the file");
  reading.format = static_cast<std::int32_t>(BigEndian(file, 8, 2));
  const auto trackCount = static_cast<std::int32_t>(BigEndian(file, 10, 2));
  const auto division = static_cast<std::int32_t>(BigEndian(file, 12, 2));
  if (reading.format == 2) return fail(8, "format 2 (independent sequences) cannot be imported");
  if (reading.format > 2) return fail(8, "format " + std::to_string(reading.format) + " is no MIDI file format");
  // The top bit marks a division in time-code frames, which has no fixed number of ticks to the
  // quarter note.
  if ((division & 0x8000) != 0) return fail(12, "a time-code division cannot be imported, only ticks per quarter note");
  if (division == 0) return fail(12, "a division of 0 ticks per quarter note");
  reading.division = division;

  // Starts after the length the header declares, so a header of more than 6 bytes is accepted and
  // its extra bytes skipped.
  std::int64_t at = kChunkHeaderSize + headerLength;
  // Only MTrk chunks count towards the total, and chunks after the last declared track are not
  // looked at. Each pass moves on by at least the 8 header bytes, so the loop ends even on chunks
  // of length 0.
  while (static_cast<std::int32_t>(reading.tracks.size()) < trackCount) {
    if (at >= size) {
      return fail(size, "the header declares " + std::to_string(trackCount) + " tracks, the file holds " +
                            std::to_string(reading.tracks.size()));
    }
    if (size - at < kChunkHeaderSize) return fail(at, "the file ends inside a chunk header");
    const std::int64_t length = BigEndian(file, at + 4, 4);
    const std::int64_t bodyStart = at + kChunkHeaderSize;
    // Checked for chunks of unknown kind as well, since their length decides where the next header
    // is read.
    if (length > size - bodyStart) {
      return fail(at, "a chunk of " + std::to_string(length) + " bytes, but the file ends after " +
                          std::to_string(size - bodyStart));
    }
    if (std::equal(file.begin() + at, file.begin() + at + 4, "MTrk")) {
      Cursor cursor{file, bodyStart, bodyStart + length, &reading};
      // The reference stays good during ReadTrack, which adds to the lists of tempos and
      // signatures but not to `tracks`.
      MidiTrack& track = reading.tracks.emplace_back();
      if (!ReadTrack(cursor, static_cast<std::int32_t>(reading.tracks.size()) - 1, track)) return reading;
      track.events.shrink_to_fit();  // a long file holds many; keep none spare
    }
    at = bodyStart + length;
  }
  // Meta events of all tracks make one map, in the order of their ticks.
  const auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick || (a.tick == b.tick && a.track < b.track); };
  // Ties on tick go by track; two events of one track at one tick keep their file order, which
  // needs the stable sort.
  std::stable_sort(reading.tempos.begin(), reading.tempos.end(), byTick);
  std::stable_sort(reading.timeSignatures.begin(), reading.timeSignatures.end(), byTick);
  std::stable_sort(reading.keySignatures.begin(), reading.keySignatures.end(), byTick);
  reading.ok = true;
  return reading;
}

SongFault MidiReadingFault(const MidiFileReading& reading) {
  // The fault's offset has 32 bits, so one beyond 2147483647 is reported as that number instead of
  // wrapping round.
  const std::int64_t offset = std::min<std::int64_t>(reading.errorOffset, std::numeric_limits<std::int32_t>::max());
  return SongFault{reading.error, kNoLine, static_cast<std::int32_t>(offset)};
}

}  // namespace songkit
