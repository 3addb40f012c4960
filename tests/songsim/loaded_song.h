#pragma once
// Songs loaded in-process for the simulator's unit tests.
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "songsim/group_parser.h"
#include "songsim/simulator.h"
#include "song_builder.h"
#include "core/song_context.h"

namespace songsim_testing {

using testing_support::Bytes;

struct ReleaseSong {
  void operator()(core::SongContext* ctx) const { core::ReleaseSongContext(ctx); }
};
using LoadedSong = std::unique_ptr<core::SongContext, ReleaseSong>;

// The stream parts one after the other.
inline Bytes Stream(std::initializer_list<Bytes> parts) {
  Bytes stream;
  for (const Bytes& part : parts) testing_support::Append(stream, part);
  return stream;
}

inline Bytes Note(std::uint8_t note, std::uint8_t durationCode, testing_support::NoteSpec fields = {}) {
  fields.note = note;
  fields.durationCode = durationCode;
  return testing_support::NoteBytes(fields);
}

// A slot's fields by name, each 0 unless given.
struct SlotSpec {
  std::int16_t channel = 0, remaining = 0, note = 0, durationCode = 0, velocity = 0, track = 0;
  std::uint8_t rest = 0, tieBegin = 0, tieEnd = 0, inUse = 0;
};

inline core::NoteSlot Slot(const SlotSpec& s) {
  return core::NoteSlot{s.channel, s.remaining, s.note, s.durationCode, s.velocity,
                        s.track,   s.rest,      s.tieBegin, s.tieEnd, s.inUse};
}

// The default header followed by `stream`, loaded and its header decoded, untraced (the
// song has no trace until a test gives it one).
inline LoadedSong LoadSong(const Bytes& stream) {
  const Bytes bytes = testing_support::MakeSong(stream);
  LoadedSong song(core::LoadSongBytes(bytes.data(), static_cast<std::int32_t>(bytes.size()), songsim::kSlotCount));
  if (song) {
    core::GetSongParameters(song.get());
    core::InitTrackMask(song.get());
  }
  return song;
}

// LoadSong, then the parse stage, untraced.
inline LoadedSong LoadParsedSong(const Bytes& stream) {
  LoadedSong song = LoadSong(stream);
  if (song) songsim::ParseStage(song.get());
  return song;
}

}  // namespace songsim_testing
