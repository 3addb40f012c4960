// Drives songtest's interpreter from arbitrary bytes: load, header, the clock loop to the end.
#include <cstddef>
#include <cstdint>

#include "discard_stream.h"
#include "songtest/interpreter_clock.h"
#include "songtest/interpreter_context.h"
#include "core/repeat_stack.h"
#include "core/trace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  core::TraceOutput trace;
  core::OpenTrace(&trace, core::TraceTarget{&DiscardStream(), core::TraceSink{nullptr, nullptr}});
  songtest::SongContext* ctx =
      songtest::LoadSongBytes(data, static_cast<std::int32_t>(size), songtest::kSlotCount);
  if (ctx != nullptr) {
    // The context is given a pointer to the local trace, so it is released before the trace is
    // closed.
    ctx->trace = &trace;
    ctx->interpreter.repeatStack = core::CreateRepeatStack();
    songtest::GetSongParameters(ctx);
    songtest::InitTrackMask(ctx);
    // Each step runs in the condition and the body stays empty; 0 is the only way out, so a song
    // whose clock never gave 0 would show as a fuzzer timeout.
    while (songtest::ClockStep(ctx) != 0) {
    }
    songtest::ReleaseSongContext(ctx);
  }
  core::CloseTrace(&trace);
  return 0;
}
