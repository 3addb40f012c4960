// This binary links with --wrap=calloc, so that a test can make one allocation fail.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "songsim/group_parser.h"
#include "loaded_song.h"
#include "songsim/simulator.h"
#include "trace_capture.h"

namespace {
// Counts calls down to the one that fails; 0 lets every call through.
std::int32_t callocCallsUntilFailure = 0;
}  // namespace

extern "C" void* __real_calloc(std::size_t count, std::size_t size);
extern "C" void* __wrap_calloc(std::size_t count, std::size_t size) {
  if (callocCallsUntilFailure > 0 && --callocCallsUntilFailure == 0) return nullptr;
  return __real_calloc(count, size);
}

namespace {

using songsim_testing::LoadedSong;
using songsim_testing::LoadSong;
using testing_support::TraceCapture;

TEST(OutOfMemory, EventThatCannotBeAllocatedEndsTheRunAsAValue) {
  // Three groups of two events each: fail the first, the middle and the last allocation.
  const songsim_testing::Bytes stream = {0x82, 0x82, 0x00, 0x82, 0x81, 0x78, 0x00, 0x82, 0xFF};
  for (std::int32_t failing : {1, 3, 4, 6}) {
    LoadedSong song = LoadSong(stream);
    char text[songsim::kTextBufferSize];
    TraceCapture capture(song.get());
    callocCallsUntilFailure = failing;
    const songsim::RunOutcome outcome = songsim::RunLoadedSong(song.get(), text);
    callocCallsUntilFailure = 0;
    EXPECT_TRUE(outcome.outOfMemory) << failing;
    EXPECT_EQ(outcome.exitStatus, 1) << failing;
    // Nothing after the parse stage runs; what was parsed is released with the song.
    EXPECT_EQ(capture.Text().find("PARSE Test Song DONE"), std::string::npos) << failing;
  }
}

TEST(OutOfMemory, ParseGroupDropsThePartOfTheGroupItHasBuilt) {
  LoadedSong song = LoadSong({0x82, 0x01, 0x0C, 0x3C, 0x82, 0x00, 0xFF});
  core::SEVENT* head = nullptr;
  callocCallsUntilFailure = 3;
  EXPECT_EQ(songsim::ParseGroup(song.get(), &head), songsim::ParseResult::OutOfMemory);
  callocCallsUntilFailure = 0;
  EXPECT_EQ(head, nullptr);
}

}  // namespace
