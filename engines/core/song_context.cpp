/*
 * Loads a song into one block, decodes its header and prepares it for playback. Both loaders get
 * their block from NewSongContext and fill in the file bytes; GetSongParameters then reads tracks
 * and title, and InitTrackMask sets the track flags, clears the slots and puts the cursor at the
 * stream's start. The track table shows results of both steps, so it belongs after them.
 * ReleaseSongContext frees the events first, then the block.
 */
#include "core/song_context.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/trace.h"

namespace core {

// On failure `size` is left untouched. The error_code overload reports a missing path without
// throwing.
LoadStatus LookUpFileSize(const char* path, std::int32_t* size) {
  std::error_code error;
  const std::uintmax_t bytes = std::filesystem::file_size(path, error);
  if (error) return LoadStatus::NotFound;
  if (bytes > static_cast<std::uintmax_t>(kLargestSongFile)) return LoadStatus::TooLarge;
  *size = static_cast<std::int32_t>(bytes);
  return LoadStatus::Loaded;
}

// Lays out context, file bytes and slots in that order. With a context of 1000 bytes, a file of
// 601, and 4 slots of 16 bytes aligned to 2, the file ends at 1601, the slots start at 1602 and
// the total is 1666.
SongBlockLayout PlanSongBlock(std::size_t contextSize, std::int32_t fileSize, std::size_t slotSize,
                              std::size_t slotAlign, std::int32_t slotCount) {
  SongBlockLayout layout{};
  // A file shorter than the header still gets the full 520 bytes, so header reads stay inside the
  // block.
  layout.bytesHeld = std::max(fileSize, kStreamOffset);
  layout.fileOffset = contextSize;
  const std::size_t fileEnd = layout.fileOffset + static_cast<std::size_t>(layout.bytesHeld);
  layout.slotsOffset = (fileEnd + slotAlign - 1) / slotAlign * slotAlign;
  layout.totalSize = layout.slotsOffset + slotSize * static_cast<std::size_t>(std::max(slotCount, 0));
  return layout;
}

// Reads fixed header offsets, so at least kStreamOffset bytes must be held. Byte 0x4A, for
// example, gives channel 9, octave code 4 and a transposition of 12.
void DecodeTrack(const std::uint8_t* fileBytes, std::int32_t index, TrackInfo* track) {
  const auto channelRange = static_cast<std::int8_t>(fileBytes[kChannelRangeOffset + index]);
  const auto patch = static_cast<std::int8_t>(fileBytes[kPatchOffset + index]);
  track->channel = static_cast<std::int16_t>(ChannelOf(channelRange));
  track->octaveCode = static_cast<std::int16_t>(OctaveCodeOf(channelRange));
  track->patch = patch;
  track->transpose = static_cast<std::int16_t>(OctaveTranspose(track->octaveCode));
  std::memcpy(track->name, fileBytes + kTrackNamesOffset + kTrackNameLength * index, kTrackNameLength);
  track->name[kTrackNameLength] = '\0';
}

void CopyTitle(const std::uint8_t* fileBytes, char* title) {
  std::int32_t length = 0;
  while (length < kTitleFieldLength && fileBytes[kTitleOffset + length] != 0) ++length;
  std::memcpy(title, fileBytes + kTitleOffset, static_cast<std::size_t>(length));
  title[length] = '\0';
}

// Bit 0 is track 0 and bit 14 the last track; bit 15 is ignored.
void SetTrackFlags(TrackInfo* tracks, std::uint16_t trackMask) {
  for (std::int32_t j = 0; j < kTrackCount; ++j) tracks[j].on = (trackMask >> j) & 1;
}

// The file bytes and slots are pointers into the same block, so they must not be freed on their
// own.
SongContext* NewSongContext(std::int32_t fileSize, std::int32_t slotCount) {
  const SongBlockLayout layout =
      PlanSongBlock(sizeof(SongContext), fileSize, sizeof(NoteSlot), alignof(NoteSlot), slotCount);
  auto* block = static_cast<unsigned char*>(std::calloc(1, layout.totalSize));
  if (block == nullptr) return nullptr;
  auto* ctx = reinterpret_cast<SongContext*>(block);
  ctx->fileBytes = block + layout.fileOffset;
  ctx->fileSize = fileSize;
  ctx->bytesHeld = layout.bytesHeld;
  ctx->slots = reinterpret_cast<NoteSlot*>(block + layout.slotsOffset);
  ctx->slotCount = slotCount;
  return ctx;
}

// A non-null pointer marks a source as memory, so null bytes are replaced by the address of a
// static byte that outlives the call.
SongSource BytesSource(const char* path, const std::uint8_t* bytes, std::int64_t size) {
  static constexpr std::uint8_t kNothing = 0;
  return SongSource{path, bytes != nullptr ? bytes : &kNothing, size};
}

std::string TooLargeMessage(const char* path) {
  char line[160];
  // The path is cut to 100 characters so that the size and the line end still fit.
  std::snprintf(line, sizeof line, "%.100s: larger than %d bytes\n", path, kLargestSongFile);
  return line;
}

std::string MissingSongEndWarning(std::int32_t fileSize) {
  char line[96];
  std::snprintf(line, sizeof line, "warning: song data ends at offset %d without a song-end mark\n", fileSize);
  return line;
}

namespace {
SongContext* Fail(LoadStatus* status, LoadStatus why) {
  if (status != nullptr) *status = why;
  return nullptr;
}
}  // namespace

// Returns null on failure, with the reason in `status` if the caller gave one. The size is looked
// up before opening because the block must be sized first.
SongContext* LoadSongFile(const char* path, std::int32_t slotCount, LoadStatus* status) {
  std::int32_t size = 0;
  const LoadStatus lookup = LookUpFileSize(path, &size);
  if (lookup != LoadStatus::Loaded) return Fail(status, lookup);
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return Fail(status, LoadStatus::CannotOpen);
  SongContext* ctx = NewSongContext(size, slotCount);
  if (ctx == nullptr) {
    std::fclose(file);
    return Fail(status, LoadStatus::OutOfMemory);
  }
  // A short read is not an error: the bytes not read stay zero.
  (void)std::fread(ctx->fileBytes, 1, static_cast<std::size_t>(size), file);
  std::fclose(file);
  if (status != nullptr) *status = LoadStatus::Loaded;
  return ctx;
}

// The bytes are copied, so the caller may release its own afterwards.
SongContext* LoadSongBytes(const std::uint8_t* bytes, std::int32_t size, std::int32_t slotCount,
                           LoadStatus* status) {
  SongContext* ctx = NewSongContext(size, slotCount);
  if (ctx == nullptr) return Fail(status, LoadStatus::OutOfMemory);
  if (size > 0) std::memcpy(ctx->fileBytes, bytes, static_cast<std::size_t>(size));
  if (status != nullptr) *status = LoadStatus::Loaded;
  return ctx;
}

// Walks the groups, and within each group its chain of events. Each event is released as a bucket,
// so all must come from BucketAlloc. The trace and observer are not released.
void ReleaseSongContext(SongContext* ctx) {
  if (ctx == nullptr) return;
  void* group = ListFirst(&ctx->groups);
  while (group != nullptr) {
    // The next group is read first because the links lie in the bucket about to be freed.
    void* nextGroup = ListNext(group);
    auto* event = static_cast<SEVENT*>(group);
    while (event != nullptr) {
      SEVENT* next = event->nextInGroup;
      BucketRelease(event);
      event = next;
    }
    group = nextGroup;
  }
  std::free(ctx);
}

// Uses bytesHeld, not fileSize: for a file shorter than the header, the end then equals the
// cursor's start and the stream is empty.
const std::uint8_t* StreamEnd(const SongContext* ctx) { return ctx->fileBytes + ctx->bytesHeld; }

void GetSongParameters(SongContext* ctx) {
  Trace(ctx->trace, "xxxxxxxxxxxxxxxx GetSongParametersxxxxxxxxxxxxx\n");
  for (std::int32_t i = 0; i < kTrackCount; ++i) {
    // The bytes are widened as signed values, so 0x9A prints as ffffff9a.
    Trace(ctx->trace, "Chan-Range %02x   Patch %02x\n",
          static_cast<unsigned>(static_cast<std::int8_t>(ctx->fileBytes[kChannelRangeOffset + i])),
          static_cast<unsigned>(static_cast<std::int8_t>(ctx->fileBytes[kPatchOffset + i])));
    DecodeTrack(ctx->fileBytes, i, &ctx->tracks[i]);
  }
  CopyTitle(ctx->fileBytes, ctx->title);
}

void InitTrackMask(SongContext* ctx) {
  ResetSlots(ctx);
  ctx->tickCountdown = 100;
  ctx->groupCount = 0;
  for (std::int32_t word = 0; word < kHeaderWordCount; ++word) {
    const std::uint16_t value = ReadHeaderWord(ctx->fileBytes, kHeaderWordsOffset + 2 * word);
    // All four header words are read, but only the first, the track mask, has an effect.
    if (word == 0) SetTrackFlags(ctx->tracks, value);
  }
  ctx->streamCursor = ctx->fileBytes + kStreamOffset;
}

// Leaves each slot's durationCode and track as they were.
void ResetSlots(SongContext* ctx) {
  for (std::int32_t i = 0; i < ctx->slotCount; ++i) {
    NoteSlot& slot = ctx->slots[i];
    slot.channel = 0;
    slot.remaining = 0;
    slot.note = 0;
    slot.velocity = 0;
    slot.rest = 0;
    slot.tieBegin = 0;
    slot.tieEnd = 0;
    slot.inUse = 0;
  }
}

std::int32_t FormatTrackTable(char* buffer, std::size_t bufferSize, const SongContext* ctx) {
  std::size_t total = 0;
  for (std::int32_t i = 0; i < kTrackCount && total < bufferSize; ++i) {
    const TrackInfo& track = ctx->tracks[i];
    const int written = std::snprintf(buffer + total, bufferSize - total, "%2d->%20s:CH[%d]:#%d OCT=%d OCTn=%d:%s\n", i,
                                      track.name, track.channel, track.patch, track.octaveCode, track.transpose,
                                      track.on ? "ON" : "OFF");
    if (written < 0) break;
    // snprintf returns the length it wanted, so a cut line adds only what fitted. The total stops
    // at bufferSize - 1, leaving room for the NUL.
    total += std::min(static_cast<std::size_t>(written), bufferSize - total - 1);
  }
  return static_cast<std::int32_t>(total);
}

}  // namespace core
