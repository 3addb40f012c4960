// Drives songtest's interpreter from arbitrary bytes: load, header, the clock loop to the end.
#include <cstddef>
#include <cstdint>

#include "discard_stream.h"
#include "interpreter_clock.h"
#include "interpreter_context.h"
#include "interpreter_state.h"
#include "repeat_stack.h"
#include "trace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  core::SetTraceStream(&DiscardStream());
  songtest::ResetInterpreterState(true);
  core::CreateRepeatStack();
  songtest::SongContext* ctx =
      songtest::LoadSongBytes(data, static_cast<std::int32_t>(size), songtest::kSlotCount);
  if (ctx != nullptr) {
    songtest::GetSongParameters(ctx);
    songtest::InitTrackMask(ctx);
    while (songtest::ClockStep(ctx) != 0) {
    }
    songtest::ReleaseSongContext(ctx);
  }
  songtest::ResetInterpreterState(true);
  return 0;
}
