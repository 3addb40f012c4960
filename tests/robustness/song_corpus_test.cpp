// Every song the fuzzers start from, and every input they ever tripped on, through
// all three pipelines in one process: under the sanitizer build this keeps them clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "text/assembler.h"
#include "text/disassembler.h"
#include "interpreter_clock.h"
#include "interpreter_context.h"
#include "interpreter_state.h"
#include "repeat_stack.h"
#include "simulator.h"
#include "song_builder.h"
#include "song_context.h"
#include "trace.h"

namespace {

std::vector<std::filesystem::path> CorpusFiles() {
  std::vector<std::filesystem::path> files;
  for (const char* dir : {FUZZ_SEEDS_DIR, EXAMPLES_DIR, TEST_DATA_DIR}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, error)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

class SongCorpus : public ::testing::TestWithParam<std::filesystem::path> {
 protected:
  void SetUp() override {
    bytes_ = testing_support::ReadFileBytes(GetParam().string());
    previous_ = core::TraceStream();
    core::SetTraceStream(&discard_);
  }
  void TearDown() override { core::SetTraceStream(previous_); }
  std::int32_t Size() const { return static_cast<std::int32_t>(bytes_.size()); }

  testing_support::Bytes bytes_;
  std::ostream discard_{nullptr};
  std::ostream* previous_ = nullptr;
};

TEST_P(SongCorpus, SongsimPlaysItToAnEnd) {
  static char text[songsim::kTextBufferSize];
  songsim::ResetSimulatorState();
  core::SongContext* ctx = core::LoadSongBytes(bytes_.data(), Size(), songsim::kSlotCount);
  ASSERT_NE(ctx, nullptr);
  const songsim::RunOutcome outcome = songsim::RunLoadedSong(ctx, text);
  EXPECT_FALSE(outcome.outOfMemory);
  core::ReleaseSongContext(ctx);
}

TEST_P(SongCorpus, SongtestPlaysItToAnEnd) {
  songtest::ResetInterpreterState(true);
  core::CreateRepeatStack();
  songtest::SongContext* ctx = songtest::LoadSongBytes(bytes_.data(), Size(), songtest::kSlotCount);
  ASSERT_NE(ctx, nullptr);
  songtest::GetSongParameters(ctx);
  songtest::InitTrackMask(ctx);
  while (songtest::ClockStep(ctx) != 0) {
  }
  EXPECT_EQ(songtest::interpreter.songEnded, 1);
  songtest::ReleaseSongContext(ctx);
  songtest::ResetInterpreterState(true);
}

TEST_P(SongCorpus, TextRoundTripGivesBackEveryByte) {
  const sngtool::AssembleResult back = sngtool::Assemble(sngtool::Disassemble(bytes_));
  ASSERT_TRUE(back.ok) << back.error.line << ": " << back.error.message;
  EXPECT_EQ(back.bytes, bytes_);
}

INSTANTIATE_TEST_SUITE_P(Files, SongCorpus, ::testing::ValuesIn(CorpusFiles()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& info) {
                           std::string name = info.param.parent_path().filename().string() + "_" +
                                              info.param.filename().string();
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return name;
                         });

}  // namespace
