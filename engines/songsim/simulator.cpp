/*
 * Carries one song from its source to the closing report. The source, a path or bytes in memory,
 * is loaded into a context, which then passes through parsing, listing, pre-roll and play in that
 * order, each stage working on what the earlier ones left in it. Failures are gathered in a
 * RunOutcome instead of being printed to standard error, and OutcomeMessages turns that record
 * into text afterwards.
 */
#include "songsim/simulator.h"

#include <cstdlib>

#include "core/event_record.h"
#include "songsim/group_parser.h"
#include "songsim/song_listing.h"
#include "core/trace.h"

namespace songsim {
namespace {

RunOutcome OutOfMemory(RunOutcome outcome) {
  outcome.outOfMemory = true;
  outcome.exitStatus = 1;
  return outcome;
}

}  // namespace

RunOutcome RunLoadedSong(core::SongContext* ctx, std::span<char, kTextBufferSize> text) {
  RunOutcome outcome{};
  outcome.fileSize = ctx->fileSize;
  core::GetSongParameters(ctx);
  core::InitTrackMask(ctx);

  const ParseResult parsed = ParseStage(ctx);
  if (parsed == ParseResult::OutOfMemory) return OutOfMemory(outcome);
  // Data that ends early is only noted: the events parsed so far are still listed and played.
  outcome.dataEndedEarly = parsed == ParseResult::DataEnded;

  ListingStage(ctx);
  PreRollStage(ctx);
  outcome.fatalEnding = PlayStage(ctx);
  // Leaving here skips the track table and the error total, so a fatal ending has no closing
  // report.
  if (outcome.fatalEnding != FatalEnding::None) {
    outcome.exitStatus = 1;
    return outcome;
  }

  core::FormatTrackTable(text.data(), text.size(), ctx);
  core::Trace(ctx->trace, "%s\n", text.data());
  core::Trace(ctx->trace, "ERRORS = %d\n", ctx->errorCount);
  return outcome;
}

namespace {

core::SongContext* LoadSource(const core::SongSource& source, core::LoadStatus* status) {
  // Null bytes mark a source that is to be read from its path.
  if (source.bytes == nullptr) return core::LoadSongFile(source.path, kSlotCount, status);
  // The size is 64 bits wide in the public call, so the limit is tested before the cast to 32 bits
  // below.
  if (source.size > core::kLargestSongFile) {
    *status = core::LoadStatus::TooLarge;
    return nullptr;
  }
  return core::LoadSongBytes(source.bytes, static_cast<std::int32_t>(source.size), kSlotCount, status);
}

RunOutcome Run(const core::SongSource& source, core::TraceOutput* trace) {
  RunOutcome outcome{};
  char* text = static_cast<char*>(std::malloc(kTextBufferSize));
  if (text == nullptr) return OutOfMemory(outcome);
  core::Trace(trace, "Size of SEVENT = %d\n", static_cast<int>(sizeof(core::SEVENT)));

  core::LoadStatus status = core::LoadStatus::Loaded;
  core::SongContext* ctx = LoadSource(source, &status);
  if (ctx == nullptr) {
    if (status == core::LoadStatus::OutOfMemory) {
      outcome = OutOfMemory(outcome);
    } else {
      // Load failures other than lack of memory share this line; of these, only a too large file
      // also sets exit status 1.
      core::Trace(trace, "Could not open file\n");
      if (status == core::LoadStatus::TooLarge) {
        outcome.tooLarge = true;
        outcome.exitStatus = 1;
      }
    }
  } else {
    // The context comes from the loader, so the trace is attached here, before the first stage
    // writes to it.
    ctx->trace = trace;
    outcome = RunLoadedSong(ctx, std::span<char, kTextBufferSize>(text, kTextBufferSize));
    core::ReleaseSongContext(ctx);
  }
  std::free(text);
  return outcome;
}

}  // namespace

RunOutcome RunSimulator(const char* path, core::TraceOutput* trace) {
  return Run(core::SongSource{path, nullptr, 0}, trace);
}

RunOutcome RunSimulatorOnBytes(const std::uint8_t* bytes, std::int64_t size, core::TraceOutput* trace) {
  return Run(core::BytesSource(kSongFileName, bytes, size), trace);
}

std::string OutcomeMessages(const RunOutcome& outcome) {
  std::string text;
  if (outcome.outOfMemory) text += "songsim: out of memory\n";
  if (outcome.tooLarge) text += core::TooLargeMessage(kSongFileName);
  if (outcome.dataEndedEarly && !outcome.outOfMemory) text += core::MissingSongEndWarning(outcome.fileSize);
  return text;
}

}  // namespace songsim
