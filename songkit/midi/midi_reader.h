#pragma once
// Reads a Standard MIDI File (formats 0 and 1, a division in ticks per quarter note)
// into what an import needs: each track's notes and program changes in file order,
// its names and its end, and the tempo, time and key signature events of all tracks.
// Running status, system-exclusive events and meta events of every kind are read;
// unknown chunks are skipped. No byte past the span is read.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "songkit/fault.h"

namespace songkit {

enum class MidiChannelEventKind : std::uint8_t { NoteOn, NoteOff, ProgramChange };

// A note-on of velocity 0 is kept as a NoteOn: the note rule reads it as a note-off.
struct MidiChannelEvent {
  std::int64_t tick;  // from the start of the track
  MidiChannelEventKind kind;
  std::uint8_t channel;
  std::uint8_t key;       // the program for a ProgramChange
  std::uint8_t velocity;  // 0 for a ProgramChange
};

struct MidiTrack {
  std::vector<MidiChannelEvent> events;
  std::string name;            // the first sequence or track name of the track, as stored
  std::string instrumentName;  // the first instrument name
  std::int64_t endTick = 0;    // of its end-of-track event, or of its last event when it has none
};

struct MidiTempo {
  std::int64_t tick;
  std::int32_t track;
  std::uint32_t microsecondsPerQuarter;
};

struct MidiTimeSignature {
  std::int64_t tick;
  std::int32_t track;
  std::uint8_t numerator;
  std::uint8_t denominatorPower;  // the denominator is 2 to this power
};

struct MidiKeySignature {
  std::int64_t tick;
  std::int32_t track;
  std::int8_t sharps;  // flats below 0
  bool minor;
};

struct MidiFileReading {
  bool ok = false;
  std::int64_t errorOffset = 0;  // the byte of the file where the fault is
  std::string error;             // what is wrong there
  std::int32_t format = 0;
  std::int32_t division = 0;  // ticks per quarter note
  std::vector<MidiTrack> tracks;
  std::vector<MidiTempo> tempos;
  std::vector<MidiTimeSignature> timeSignatures;
  std::vector<MidiKeySignature> keySignatures;
};

// The longest tick kept: later times are held here (no song can reach it).
inline constexpr std::int64_t kLatestMidiTick = std::int64_t{1} << 40;

MidiFileReading ReadMidiFile(std::span<const std::uint8_t> file);

// What is wrong with a file that cannot be read, at its offset.
SongFault MidiReadingFault(const MidiFileReading& reading);

}  // namespace songkit
