#pragma once
// songtest's own song context: the decoded header, the file's bytes and a small
// note-slot array in one zero-filled block, with its loaders and header readers.
#include <cstddef>
#include <cstdint>

#include "songtest/interpreter_state.h"
#include "core/song_context.h"
#include "core/song_file.h"
#include "core/trace.h"

namespace songtest {

struct NoteSlot {
  std::int16_t channel;
  std::int16_t remaining;  // ticks still to run; zero or below means the time is over
  std::int16_t note;
  std::int16_t velocity;
  std::int16_t track;      // the note token's track nibble, an index into tracks
  std::uint8_t rest;
  std::uint8_t tieBegin;
  std::uint8_t tieEnd;
  std::uint8_t inUse;
};

struct SongContext {
  char title[core::kTitleSize];
  core::TrackInfo tracks[core::kTrackCount];
  NoteSlot* slots;
  std::int32_t slotCount;
  std::int32_t groupCount;
  const std::uint8_t* streamCursor;
  std::int32_t fileSize;   // the file's real size
  std::int32_t bytesHeld;  // bytes of fileBytes: the file's, zero-filled to at least the header
  std::uint8_t* fileBytes;
  // The run's own: the interpreter's state, and where its trace goes (null: nowhere).
  // Everything a run changes lives in its context, so runs of different songs share nothing.
  InterpreterState interpreter;
  core::TraceOutput* trace;
};

// Loads the file at `path` with its traces to `trace` ("Could Not Open", "File ...
// opened", "Event Buffer Address"), which the context keeps. Null when the file is
// missing (silently), cannot be opened, or memory runs out; `status` tells which.
// `slotCount` is held to 0..16. The interpreter starts without a repeat stack.
SongContext* LoadSongFile(const char* path, std::int32_t slotCount, core::TraceOutput* trace,
                          core::LoadStatus* status = nullptr);
// The block of LoadSongFile from `size` bytes already in memory, with the traces of a
// file at `path` that held them.
SongContext* LoadSongBytesAsFile(const char* path, const std::uint8_t* bytes, std::int32_t size,
                                 std::int32_t slotCount, core::TraceOutput* trace, core::LoadStatus* status = nullptr);
// The same block from bytes already in memory, with no trace; prints nothing.
SongContext* LoadSongBytes(const std::uint8_t* bytes, std::int32_t size, std::int32_t slotCount,
                           core::LoadStatus* status = nullptr);
// Releases the block and the interpreter's repeat stack with its marks.
void ReleaseSongContext(SongContext* ctx);

// One past the last byte of the event stream.
const std::uint8_t* StreamEnd(const SongContext* ctx);

// Decodes the title and the 15 tracks; prints nothing.
void GetSongParameters(SongContext* ctx);
// Resets the slots and the interpreter's per-song state, prints the four header
// words as stored and as read, sets the track flags and points at the stream.
void InitTrackMask(SongContext* ctx);
// Clears every slot but its track, and marks every channel as sent no program.
void ResetSlots(SongContext* ctx);
// Writes the track table, tracks numbered 1 to 15; returns the characters written.
std::int32_t FormatTrackTable(char* buffer, std::size_t bufferSize, const SongContext* ctx);

}  // namespace songtest
