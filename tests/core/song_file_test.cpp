/*
 * Checks how the header of a song file is decoded: 16-bit words, the packed channel byte, names,
 * title and track mask. The small helpers are tested on plain values; the other tests build an
 * image with MakeSong, change bytes at known offsets where needed, load it and read the context.
 * The parameterised tests take inputs and expected results from their value tables, and the
 * PrintTo overloads label a failing case.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "song_builder.h"
#include "core/song_context.h"
#include "core/song_file.h"
#include "trace_capture.h"

namespace {

using testing_support::Bytes;
using testing_support::DefaultHeader;
using testing_support::MakeSong;
using testing_support::TraceCapture;

TEST(SwapBytes16, ExchangesTheTwoBytes) {
  EXPECT_EQ(core::SwapBytes16(0x0005), 0x0500);
  EXPECT_EQ(core::SwapBytes16(0x8001), 0x0180);
  EXPECT_EQ(core::SwapBytes16(0xFFFF), 0xFFFF);
}

TEST(HeaderWords, ReadBigEndian) {
  const std::uint8_t bytes[2] = {0x00, 0x05};
  // The stored word takes the first byte as its low half, 0x0500; the header word has the two
  // bytes the other way round, 0x0005.
  EXPECT_EQ(core::ReadStoredWord(bytes, 0), 0x0500);
  EXPECT_EQ(core::ReadHeaderWord(bytes, 0), 0x0005);
}

// One packed header byte and its meaning: the high nibble, read as signed, is the octave code, and
// the low nibble minus one, wrapped to 0 to 15, is the channel.
struct ChannelRangeCase {
  std::uint8_t byte;
  int channel;
  int octaveCode;
  int transpose;
};

void PrintTo(const ChannelRangeCase& c, std::ostream* out) { *out << "byte " << int(c.byte); }

class ChannelRange : public ::testing::TestWithParam<ChannelRangeCase> {};

TEST_P(ChannelRange, DecodesChannelOctaveAndTransposition) {
  const ChannelRangeCase c = GetParam();
  // The sign matters from 0x80 up: 0x9A becomes -102, whose high nibble reads as -7 rather than 9.
  const auto b = static_cast<std::int8_t>(c.byte);
  EXPECT_EQ(core::ChannelOf(b), c.channel);
  EXPECT_EQ(core::OctaveCodeOf(b), c.octaveCode);
  EXPECT_EQ(core::OctaveTranspose(core::OctaveCodeOf(b)), c.transpose);
}

// Codes 1 to 5 transpose by (code - 3) * 12, so 0x4A with code 4 gives 12 and 0x10 with code 1
// gives -24.
INSTANTIATE_TEST_SUITE_P(WorkedValues, ChannelRange,
                         ::testing::Values(ChannelRangeCase{0x31, 0, 3, 0}, ChannelRangeCase{0x4A, 9, 4, 12},
                                           ChannelRangeCase{0x10, 15, 1, -24}, ChannelRangeCase{0x5F, 14, 5, 24},
                                           ChannelRangeCase{0x00, 15, 0, 0}, ChannelRangeCase{0x20, 15, 2, -12},
                                           // Codes without a table entry transpose by nothing.
                                           ChannelRangeCase{0x61, 0, 6, 0}, ChannelRangeCase{0x7F, 14, 7, 0},
                                           ChannelRangeCase{0x9A, 9, -7, 0}, ChannelRangeCase{0x80, 15, -8, 0},
                                           ChannelRangeCase{0xF1, 0, -1, 0}));

core::SongContext* Load(const Bytes& bytes) {
  return core::LoadSongBytes(bytes.data(), static_cast<std::int32_t>(bytes.size()), 16);
}

TEST(GetSongParameters, TracesAndDecodesEachTrack) {
  auto header = DefaultHeader();
  header.tracks[0].channelRange = 0x9A;
  header.tracks[0].patch = 0x05;
  header.tracks[1].patch = 0x85;
  // Ten characters fill the name field and leave no NUL in it; the decoded name must still end
  // after the J.
  header.tracks[2].name = "ABCDEFGHIJ";
  Bytes bytes = MakeSong(header, {0xFF});
  bytes[280 + 30 + 3] = 0;  // track 3's name field: "Tra", NUL, then more bytes
  bytes[280 + 30 + 4] = 'x';
  core::SongContext* ctx = Load(bytes);
  ASSERT_NE(ctx, nullptr);

  TraceCapture capture;
  // GetSongParameters writes through ctx->trace, so the capture is attached before the call.
  ctx->trace = capture.Output();
  core::GetSongParameters(ctx);
  const std::string trace = capture.Text();

  std::string expected = "xxxxxxxxxxxxxxxx GetSongParametersxxxxxxxxxxxxx\n";
  // The bytes are printed as signed values widened to 32 bits, so 0x9A shows as ffffff9a while
  // 0x05 stays 05.
  expected += "Chan-Range ffffff9a   Patch 05\n";
  expected += "Chan-Range 32   Patch ffffff85\n";
  for (int i = 2; i < 15; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "Chan-Range %02x   Patch %02x\n", 0x30 | (i + 1), i + 1);
    expected += line;
  }
  EXPECT_EQ(trace, expected);

  EXPECT_EQ(ctx->tracks[0].channel, 9);
  EXPECT_EQ(ctx->tracks[0].octaveCode, -7);
  EXPECT_EQ(ctx->tracks[0].transpose, 0);
  EXPECT_EQ(ctx->tracks[1].patch, -123);
  EXPECT_STREQ(ctx->tracks[2].name, "ABCDEFGHIJ");
  EXPECT_STREQ(ctx->tracks[3].name, "Tra");
  EXPECT_STREQ(ctx->title, "Test Song");
  core::ReleaseSongContext(ctx);
}

TEST(GetSongParameters, TitleIsCutAtThirtyTwoBytesWithoutANul) {
  Bytes bytes = MakeSong({0xFF});
  // Fills the whole title field, bytes 480 to 511, with a to z and then a to f.
  for (int i = 0; i < 32; ++i) bytes[480 + i] = static_cast<std::uint8_t>('a' + i % 26);
  bytes[512] = 'Z';  // the mask word follows the title field directly
  core::SongContext* ctx = Load(bytes);
  core::GetSongParameters(ctx);
  EXPECT_EQ(std::string(ctx->title), std::string("abcdefghijklmnopqrstuvwxyzabcdef"));
  core::ReleaseSongContext(ctx);
}

struct MaskCase {
  std::uint16_t mask;
  std::uint16_t expectedOn;  // bit i: track i on
};

void PrintTo(const MaskCase& c, std::ostream* out) { *out << "mask " << c.mask; }

class TrackMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(TrackMask, SetsTheOnFlags) {
  auto header = DefaultHeader();
  header.trackMask = GetParam().mask;
  const Bytes bytes = MakeSong(header, {0xFF});
  core::SongContext* ctx = Load(bytes);
  core::InitTrackMask(ctx);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(ctx->tracks[i].on, (GetParam().expectedOn >> i) & 1) << "track " << i;
  core::ReleaseSongContext(ctx);
}

// There are 15 tracks, so bit 15 has no effect and 0x8001 turns on track 0 alone. Read in the
// wrong byte order it would be 0x0180 and turn on tracks 7 and 8.
INSTANTIATE_TEST_SUITE_P(Words, TrackMask,
                         ::testing::Values(MaskCase{0x0005, 0x0005}, MaskCase{0x8001, 0x0001},
                                           MaskCase{0xFFFF, 0x7FFF}, MaskCase{0x0000, 0x0000}));

}  // namespace
