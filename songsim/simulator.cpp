/*
 * Loads a song, reads its parameters, sets up the track mask and traces the track table with the
 * error count.
 */
#include "simulator.h"

#include <cstdlib>

#include "event_record.h"
#include "song_context.h"
#include "trace.h"

namespace songsim {

RunOutcome RunSimulator(const char* path) {
  RunOutcome outcome{};
  // Taken before the first trace line, so running out of memory here leaves no output.
  char* text = static_cast<char*>(std::malloc(kTextBufferSize));
  if (text == nullptr) {
    outcome.outOfMemory = true;
    return outcome;
  }
  core::Trace("Size of SEVENT = %d\n", static_cast<int>(sizeof(core::SEVENT)));

  core::LoadStatus status = core::LoadStatus::Loaded;
  core::SongContext* ctx = core::LoadSongFile(path, kSlotCount, &status);
  if (ctx == nullptr) {
    // Only lack of memory reaches the outcome; other load failures show as a trace line and leave
    // the exit status 0.
    if (status == core::LoadStatus::OutOfMemory) {
      outcome.outOfMemory = true;
    } else {
      core::Trace("Could not open file\n");
    }
    std::free(text);
    return outcome;
  }
  core::GetSongParameters(ctx);
  core::InitTrackMask(ctx);

  core::FormatTrackTable(text, kTextBufferSize, ctx);
  core::Trace("%s\n", text);
  core::Trace("ERRORS = %d\n", ctx->errorCount);

  // The context goes last, since the table and the error count are read from it.
  core::ReleaseSongContext(ctx);
  std::free(text);
  return outcome;
}

}  // namespace songsim
