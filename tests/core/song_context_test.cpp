/*
 * Checks how a song image becomes a context and how that context is printed. Images from MakeSong
 * go through LoadSongBytes or, written to a temporary folder, through LoadSongFile, and the tests
 * then read the context's fields directly. GetSongParameters fills in the title and the decoded
 * track settings, while InitTrackMask sets the on flags, the counters and the stream cursor, so
 * each must run before a test reads what depends on it. A loaded context is given back with
 * ReleaseSongContext.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "program_runner.h"
#include "song_builder.h"
#include "core/song_context.h"
#include "trace_capture.h"

namespace {

using testing_support::Bytes;
using testing_support::DefaultHeader;
using testing_support::MakeSong;
using testing_support::TempDir;
using testing_support::TraceCapture;

// The caller owns the returned context and must release it; 16 is the slot count.
core::SongContext* Load(const Bytes& bytes) {
  return core::LoadSongBytes(bytes.data(), static_cast<std::int32_t>(bytes.size()), 16);
}

TEST(LoadSongFile, ReadsTheWholeFileIntoOneBlock) {
  TempDir dir;
  const Bytes bytes = MakeSong({0x00, 0xFF});
  dir.Write("song.sng", bytes);
  TraceCapture capture;
  core::LoadStatus status{};
  core::SongContext* ctx = core::LoadSongFile(dir.File("song.sng").c_str(), 16, &status);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(status, core::LoadStatus::Loaded);
  // A 520-byte header plus the two stream bytes gives 522.
  EXPECT_EQ(ctx->fileSize, 522);
  EXPECT_EQ(std::memcmp(ctx->fileBytes, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(ctx->slotCount, 16);
  // The slots must start after the last file byte, since both lie in one block and a slot write
  // would otherwise change the song.
  EXPECT_GE(reinterpret_cast<unsigned char*>(ctx->slots), ctx->fileBytes + bytes.size());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(ctx->slots[i].inUse, 0);
  EXPECT_EQ(ctx->streamCursor, nullptr);
  EXPECT_EQ(ctx->groupCursor, nullptr);
  EXPECT_EQ(core::ListFirst(&ctx->groups), nullptr);
  EXPECT_EQ(capture.Text(), "");
  core::ReleaseSongContext(ctx);
}

TEST(LoadSongFile, MissingFileOrDirectoryGivesNullSilently) {
  TempDir dir;
  TraceCapture capture;
  core::LoadStatus status{};
  EXPECT_EQ(core::LoadSongFile(dir.File("absent.sng").c_str(), 16, &status), nullptr);
  EXPECT_EQ(status, core::LoadStatus::NotFound);
  EXPECT_EQ(core::LoadSongFile(dir.Path().c_str(), 16, &status), nullptr);
  EXPECT_EQ(capture.Text(), "");
}

TEST(LoadSongBytes, ShortFileReadsAsZeroHeaderWithEmptyStream) {
  const Bytes bytes = {'a', 'b', 'c'};
  core::SongContext* ctx = Load(bytes);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->fileSize, 3);
  // The three bytes are filled up to a whole 520-byte header, so every header field can be read;
  // fileSize keeps the true length.
  EXPECT_EQ(ctx->bytesHeld, 520);
  core::GetSongParameters(ctx);
  core::InitTrackMask(ctx);
  EXPECT_EQ(ctx->streamCursor, core::StreamEnd(ctx));
  // A zero channel byte has low nibble 0, and 0 minus 1 wraps to channel 15.
  EXPECT_EQ(ctx->tracks[0].channel, 15);
  EXPECT_STREQ(ctx->title, "");
  core::ReleaseSongContext(ctx);

  core::SongContext* empty = core::LoadSongBytes(nullptr, 0, 16);
  ASSERT_NE(empty, nullptr);
  core::InitTrackMask(empty);
  EXPECT_EQ(empty->streamCursor, core::StreamEnd(empty));
  core::ReleaseSongContext(empty);
}

TEST(InitTrackMask, ResetsPlaybackStateAndPointsAtTheStream) {
  core::SongContext* ctx = Load(MakeSong({0x00, 0xFF}));
  // The slot is made dirty first, so the zeros below must come from InitTrackMask and not from
  // loading.
  ctx->slots[3].inUse = 1;
  ctx->slots[3].note = 60;
  ctx->slots[3].durationCode = 12;
  ctx->slots[3].track = 4;
  ctx->groupCount = 9;
  core::InitTrackMask(ctx);
  EXPECT_EQ(ctx->tickCountdown, 100);
  EXPECT_EQ(ctx->groupCount, 0);
  EXPECT_EQ(ctx->barCount, 0);
  EXPECT_EQ(ctx->errorCount, 0);
  EXPECT_EQ(ctx->slots[3].inUse, 0);
  EXPECT_EQ(ctx->slots[3].note, 0);
  // ResetSlots leaves the duration code and the track as they were.
  EXPECT_EQ(ctx->slots[3].durationCode, 12);
  EXPECT_EQ(ctx->slots[3].track, 4);
  EXPECT_EQ(ctx->streamCursor, ctx->fileBytes + 520);
  EXPECT_EQ(*ctx->streamCursor, 0x00);
  core::ReleaseSongContext(ctx);
}

std::string TableOf(const testing_support::SongHeader& header, std::int32_t* length = nullptr) {
  core::SongContext* ctx = Load(MakeSong(header, {0xFF}));
  core::GetSongParameters(ctx);
  core::InitTrackMask(ctx);
  char buffer[4096];
  // With this fill, a NUL at buffer[written] must have been put there by FormatTrackTable; the
  // returned length does not count it.
  std::memset(buffer, 'X', sizeof buffer);
  const std::int32_t written = core::FormatTrackTable(buffer, sizeof buffer, ctx);
  if (length != nullptr) *length = written;
  EXPECT_EQ(buffer[written], '\0');
  core::ReleaseSongContext(ctx);
  return std::string(buffer, static_cast<std::size_t>(written));
}

TEST(FormatTrackTable, WritesFifteenLines) {
  auto header = DefaultHeader();
  // 0x4A gives channel 9 and octave code 4, which transposes by 12, and patch 0x85 is read as a
  // signed byte, -123. Mask 0x4001 has bits 0 and 14 set, so just those two tracks are on.
  header.tracks[0] = {"", 0x4A, 0x85};
  header.tracks[14] = {"Bass", 0x10, 33};
  header.trackMask = 0x4001;
  std::int32_t length = 0;
  const std::string table = TableOf(header, &length);
  EXPECT_EQ(static_cast<std::size_t>(length), table.size());

  std::string expected = " 0->                    :CH[9]:#-123 OCT=4 OCTn=12:ON\n";
  for (int i = 1; i < 14; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "%2d->%20s:CH[%d]:#%d OCT=3 OCTn=0:OFF\n", i, ("Track " + std::to_string(i)).c_str(),
                  i, i + 1);
    expected += line;
  }
  expected += "14->                Bass:CH[15]:#33 OCT=1 OCTn=-24:ON\n";
  EXPECT_EQ(table, expected);
}

TEST(FormatTrackTable, AllTracksOff) {
  auto header = DefaultHeader();
  header.trackMask = 0;
  const std::string table = TableOf(header);
  std::size_t lines = 0, offLines = 0;
  for (std::size_t start = 0; start < table.size();) {
    const std::size_t end = table.find('\n', start);
    const std::string line = table.substr(start, end - start);
    ++lines;
    // The length test keeps size() - 4 from wrapping below zero on a short line.
    if (line.size() >= 4 && line.compare(line.size() - 4, 4, ":OFF") == 0) ++offLines;
    start = end + 1;
  }
  EXPECT_EQ(lines, 15u);
  EXPECT_EQ(offLines, 15u);
}

}  // namespace
