// Drives songsim from arbitrary bytes: load, header, parse, listing, pre-roll and play.
#include <cstddef>
#include <cstdint>

#include "discard_stream.h"
#include "songsim/simulator.h"
#include "core/song_context.h"
#include "core/trace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so the buffer takes no room on the stack, and what one input writes there is still in
  // it for the next.
  static char text[songsim::kTextBufferSize];
  core::TraceOutput trace;
  core::OpenTrace(&trace, core::TraceTarget{&DiscardStream(), core::TraceSink{nullptr, nullptr}});
  core::SongContext* ctx = core::LoadSongBytes(data, static_cast<std::int32_t>(size), songsim::kSlotCount);
  if (ctx != nullptr) {
    ctx->trace = &trace;
    songsim::RunLoadedSong(ctx, text);
    core::ReleaseSongContext(ctx);
  }
  // Closed last, since the context holds a pointer to this trace; bytes that fail to load come
  // straight here.
  core::CloseTrace(&trace);
  return 0;
}
