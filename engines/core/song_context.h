#pragma once
// A loaded song: playback state, the decoded header, the file's bytes and the
// note slots, all in one zero-filled block; everything one run of the simulator
// changes lives here, so runs of different songs share nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/bucket_list.h"
#include "core/event_record.h"
#include "core/song_file.h"
#include "core/trace.h"

namespace songsim {
struct SimulatorObserver;  // the simulator's hooks (simulator_observer.h)
}  // namespace songsim

namespace core {

struct TrackInfo {
  char name[kTrackNameLength + 1];
  std::uint8_t on;
  std::int16_t patch;
  std::int16_t loudness;
  std::int16_t channel;
  std::int16_t transpose;
  std::int16_t octaveCode;
};

struct NoteSlot {
  std::int16_t channel;
  std::int16_t remaining;
  std::int16_t note;
  std::int16_t durationCode;
  std::int16_t velocity;
  std::int16_t track;
  std::uint8_t rest;
  std::uint8_t tieBegin;
  std::uint8_t tieEnd;
  std::uint8_t inUse;
};

inline constexpr std::int32_t kTitleSize = 34;

struct SongContext {
  std::int32_t errorCount;
  std::int32_t barCount;
  std::int32_t tickCountdown;
  char title[kTitleSize];
  TrackInfo tracks[kTrackCount];
  NoteSlot* slots;
  std::int32_t songEnded;
  std::int32_t activeSlots;
  std::int32_t slotCount;
  std::int32_t groupCount;
  const std::uint8_t* streamCursor;
  SEVENT* groupCursor;
  BucketList groups;
  std::int32_t fileSize;   // the file's real size
  std::int32_t bytesHeld;  // bytes of fileBytes: the file's, zero-filled to at least the header
  std::uint8_t* fileBytes;
  // The run's own: NOTE ON lines minus NOTE OFF lines (a trace statistic only), where its
  // trace goes (null: nowhere) and who watches it (null: nobody). A loaded song has none.
  std::int32_t noteOnOff;
  TraceOutput* trace;
  const songsim::SimulatorObserver* observer;
};

// TooLarge: the file is larger than kLargestSongFile; it is not opened.
enum class LoadStatus { Loaded, NotFound, CannotOpen, OutOfMemory, TooLarge };

// The song a program plays: the file at `path`, or `size` bytes at `bytes` when they are
// set, which the program traces as a file of these bytes at `path`.
struct SongSource {
  const char* path;
  const std::uint8_t* bytes;
  std::int64_t size;
};

// A source of bytes in memory; no bytes at all are still a song of size 0, not a file.
SongSource BytesSource(const char* path, const std::uint8_t* bytes, std::int64_t size);

// The lines both programs write to standard error about their song file, line end included.
std::string TooLargeMessage(const char* path);
std::string MissingSongEndWarning(std::int32_t fileSize);

// --- Pieces both programs' loaders and header readers are built from.

// The size of a regular file, learned by looking its path up: Loaded with `size` set,
// NotFound when there is no such regular file, TooLarge above kLargestSongFile.
LoadStatus LookUpFileSize(const char* path, std::int32_t* size);

// Where the file bytes and the slot array go in a song block.
struct SongBlockLayout {
  std::size_t fileOffset;
  std::size_t slotsOffset;
  std::size_t totalSize;
  std::int32_t bytesHeld;
};
SongBlockLayout PlanSongBlock(std::size_t contextSize, std::int32_t fileSize, std::size_t slotSize,
                              std::size_t slotAlign, std::int32_t slotCount);

// Decodes track `index` (name, channel, octave code, transposition, patch) from the header.
void DecodeTrack(const std::uint8_t* fileBytes, std::int32_t index, TrackInfo* track);
// Copies the title up to its first NUL, at most 32 bytes, and always ends it with a NUL.
void CopyTitle(const std::uint8_t* fileBytes, char* title);
// Sets each track's `on` from its bit of the track mask.
void SetTrackFlags(TrackInfo* tracks, std::uint16_t trackMask);

// --- The song context of the simulator.

// A zero-filled block for `fileSize` file bytes and `slotCount` slots; null when out of memory.
SongContext* NewSongContext(std::int32_t fileSize, std::int32_t slotCount);
SongContext* LoadSongFile(const char* path, std::int32_t slotCount, LoadStatus* status = nullptr);
SongContext* LoadSongBytes(const std::uint8_t* bytes, std::int32_t size, std::int32_t slotCount,
                           LoadStatus* status = nullptr);
// Releases the block and every event of the group list.
void ReleaseSongContext(SongContext* ctx);

// One past the last byte of the event stream.
const std::uint8_t* StreamEnd(const SongContext* ctx);

void GetSongParameters(SongContext* ctx);
void InitTrackMask(SongContext* ctx);
void ResetSlots(SongContext* ctx);
// Writes the 15-line track table; returns the number of characters written.
std::int32_t FormatTrackTable(char* buffer, std::size_t bufferSize, const SongContext* ctx);

}  // namespace core
