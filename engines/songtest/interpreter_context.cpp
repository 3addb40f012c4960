/*
 * Puts the context, the file's bytes and the note slots into a single calloc block, so that one
 * free returns all three. The loaders share that layout and differ in where the bytes come from. A
 * loaded song is then decoded by GetSongParameters, and InitTrackMask sets the track flags, clears
 * the playing state and points the cursor at the stream. Interpreting has to wait for that last
 * call, because the loaders leave the cursor null.
 */
#include "songtest/interpreter_context.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/repeat_stack.h"
#include "core/trace.h"

namespace songtest {
namespace {

constexpr std::int32_t kStartingCountdown = 100;

SongContext* NewSongContext(std::int32_t fileSize, std::int32_t slotCount) {
  // 20 slots become 16 and -1 becomes 0: the interpreter's note-off arrays have one entry per
  // slot, up to 16.
  const std::int32_t slots = std::clamp(slotCount, 0, kSlotCount);
  const core::SongBlockLayout layout =
      core::PlanSongBlock(sizeof(SongContext), fileSize, sizeof(NoteSlot), alignof(NoteSlot), slots);
  auto* block = static_cast<unsigned char*>(std::calloc(1, layout.totalSize));
  if (block == nullptr) return nullptr;
  auto* ctx = reinterpret_cast<SongContext*>(block);
  // This pointer and slots lead back into the same block, so a byte copy of the context would
  // still refer to the original's data.
  ctx->fileBytes = block + layout.fileOffset;
  ctx->fileSize = fileSize;
  ctx->bytesHeld = layout.bytesHeld;
  ctx->slots = reinterpret_cast<NoteSlot*>(block + layout.slotsOffset);
  ctx->slotCount = slots;
  // Zero fill alone is not a valid starting state: lastProgram has to hold -1, so the member
  // defaults are written over it.
  ctx->interpreter = InterpreterState{};
  return ctx;
}

// The lines of a file that was opened and read.
void TraceLoaded(const char* path, std::int32_t size, int read, const SongContext* ctx) {
  core::Trace(ctx->trace, "File %s[%d] opened, read %d\n", path, size, read);
  core::Trace(ctx->trace, "Event Buffer Address = %p\n", static_cast<void*>(ctx->slots));
}

SongContext* Fail(core::LoadStatus* status, core::LoadStatus why) {
  if (status != nullptr) *status = why;
  return nullptr;
}

}  // namespace

SongContext* LoadSongFile(const char* path, std::int32_t slotCount, core::TraceOutput* trace,
                          core::LoadStatus* status) {
  std::int32_t size = 0;
  const core::LoadStatus lookup = core::LookUpFileSize(path, &size);
  if (lookup != core::LoadStatus::Loaded) return Fail(status, lookup);
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    core::Trace(trace, "Could Not Open %s\n", path);
    return Fail(status, core::LoadStatus::CannotOpen);
  }
  SongContext* ctx = NewSongContext(size, slotCount);
  if (ctx == nullptr) {
    std::fclose(file);
    return Fail(status, core::LoadStatus::OutOfMemory);
  }
  // A short read is only reported: the bytes not read stay zero.
  const std::size_t read = std::fread(ctx->fileBytes, 1, static_cast<std::size_t>(size), file);
  std::fclose(file);
  ctx->trace = trace;
  // A short read shows in this line as a count below the bracketed size.
  TraceLoaded(path, size, static_cast<int>(read), ctx);
  if (status != nullptr) *status = core::LoadStatus::Loaded;
  return ctx;
}

SongContext* LoadSongBytesAsFile(const char* path, const std::uint8_t* bytes, std::int32_t size,
                                 std::int32_t slotCount, core::TraceOutput* trace, core::LoadStatus* status) {
  SongContext* ctx = songtest::LoadSongBytes(bytes, size, slotCount, status);
  if (ctx == nullptr) return nullptr;
  ctx->trace = trace;
  TraceLoaded(path, size, size, ctx);
  return ctx;
}

SongContext* LoadSongBytes(const std::uint8_t* bytes, std::int32_t size, std::int32_t slotCount,
                           core::LoadStatus* status) {
  SongContext* ctx = NewSongContext(size, slotCount);
  if (ctx == nullptr) return Fail(status, core::LoadStatus::OutOfMemory);
  // With size 0 the copy is skipped, so bytes may be null then.
  if (size > 0) std::memcpy(ctx->fileBytes, bytes, static_cast<std::size_t>(size));
  if (status != nullptr) *status = core::LoadStatus::Loaded;
  return ctx;
}

void ReleaseSongContext(SongContext* ctx) {
  if (ctx == nullptr) return;
  // The stack's pointer lives in the block, so this must come before the free.
  core::ReleaseRepeatStack(&ctx->interpreter.repeatStack);
  std::free(ctx);
}

// Counts bytesHeld, not fileSize, so the zero padding of a file shorter than the header lies
// before the end.
const std::uint8_t* StreamEnd(const SongContext* ctx) { return ctx->fileBytes + ctx->bytesHeld; }

void GetSongParameters(SongContext* ctx) {
  for (std::int32_t i = 0; i < core::kTrackCount; ++i) core::DecodeTrack(ctx->fileBytes, i, &ctx->tracks[i]);
  core::CopyTitle(ctx->fileBytes, ctx->title);
}

// Leaves tempoPeriod, keyCode, timeCode, stepCount, observer and repeatStack alone, so a stack
// attached before this call stays attached.
void InitTrackMask(SongContext* ctx) {
  ResetSlots(ctx);
  InterpreterState& interpreter = ctx->interpreter;
  interpreter.clockCountdown = kStartingCountdown;
  ctx->groupCount = 0;
  interpreter.errorFlag = 0;
  interpreter.groupHasNotes = 0;
  interpreter.songDrained = 0;
  interpreter.songEnded = 0;
  interpreter.dataEndedEarly = 0;
  for (std::int32_t word = 0; word < core::kHeaderWordCount; ++word) {
    const std::uint16_t stored = core::ReadStoredWord(ctx->fileBytes, core::kHeaderWordsOffset + 2 * word);
    core::Trace(ctx->trace, "U=%04x\n", static_cast<unsigned>(stored));
    const std::uint16_t value = core::SwapBytes16(stored);
    core::Trace(ctx->trace, "U=%04x\n", static_cast<unsigned>(value));
    // Just the first word holds track flags; the others are read for the trace.
    if (word == 0) core::SetTrackFlags(ctx->tracks, value);
  }
  ctx->streamCursor = ctx->fileBytes + core::kStreamOffset;
}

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
  ctx->interpreter.lastProgram.fill(kNoProgram);
}

std::int32_t FormatTrackTable(char* buffer, std::size_t bufferSize, const SongContext* ctx) {
  if (bufferSize == 0) return 0;
  buffer[0] = '\0';
  std::size_t total = 0;
  for (std::int32_t i = 0; i < core::kTrackCount && total + 1 < bufferSize; ++i) {
    const core::TrackInfo& track = ctx->tracks[i];
    const int written = std::snprintf(buffer + total, bufferSize - total, "%2d->%s:#%d OCT=%d OCTn=%d:%s\n", i + 1,
                                      track.name, track.patch, track.octaveCode, track.transpose,
                                      track.on ? "ON" : "OFF");
    if (written < 0) break;
    // snprintf returns the length it wanted, not what it stored, so the sum is capped: with 10
    // bytes left and a 25-character line, 9 are added and the loop ends.
    total += std::min(static_cast<std::size_t>(written), bufferSize - total - 1);
  }
  return static_cast<std::int32_t>(total);
}

}  // namespace songtest
