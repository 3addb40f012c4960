// The pieces of a Standard MIDI File, byte for byte, where a whole file would hide a fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "midi/midi_file.h"
#include "core/stream_tokens.h"

namespace {

using songkit::ByteBuffer;
using songkit::MidiEvent;

TEST(MidiFile, VariableLengthQuantities) {
  // Each byte carries seven bits, highest first, and all but the last have the top bit set: 0x80
  // is 1 * 128 + 0 and so becomes 0x81 0x00. The rows sit on both sides of each change in length,
  // up to the four-byte maximum 0x0FFFFFFF.
  const std::vector<std::pair<std::uint32_t, ByteBuffer>> cases = {
      {0x00, {0x00}},
      {0x40, {0x40}},
      {0x7F, {0x7F}},
      {0x80, {0x81, 0x00}},
      {0x2000, {0xC0, 0x00}},
      {0x3FFF, {0xFF, 0x7F}},
      {0x4000, {0x81, 0x80, 0x00}},
      {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
      {0x200000, {0x81, 0x80, 0x80, 0x00}},
      {0x08000000, {0xC0, 0x80, 0x80, 0x00}},
      {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& [value, bytes] : cases) {
    // The byte already in the buffer must survive, since the function appends and does not
    // replace.
    ByteBuffer out = {0xAA};
    songkit::AppendVariableLength(out, value);
    ByteBuffer expected = {0xAA};
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(out, expected) << std::hex << value;
  }
}

TEST(MidiFile, TempoEventsInMicrosecondsToTheQuarter) {
  // The three data bytes hold 60000000 / bpm, rounded: 66 gives 909090.9, written as 909091 or
  // 0x0DDF23. Slow tempos stop at the largest three-byte value, and a tempo of 0 gives no event
  // instead of a division by zero.
  const std::vector<std::pair<std::int32_t, ByteBuffer>> cases = {
      {120, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},  // 500000
      {66, {0xFF, 0x51, 0x03, 0x0D, 0xDF, 0x23}},   // 909090.9 to the nearest
      {255, {0xFF, 0x51, 0x03, 0x03, 0x97, 0x1E}},  // 235294.1
      {7, {0xFF, 0x51, 0x03, 0x82, 0xCA, 0x25}},    // 8571428.6
      {4, {0xFF, 0x51, 0x03, 0xE4, 0xE1, 0xC0}},    // 15000000
      {3, {0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF}},    // 20000000 does not fit three bytes
      {1, {0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF}},
      {0, {}},
  };
  for (const auto& [bpm, bytes] : cases) EXPECT_EQ(songkit::TempoEvent(bpm), bytes) << bpm;
}

TEST(MidiFile, TimeSignatureEventsForEachNamedCode) {
  // The data bytes are the beats, the denominator as a power of two, the MIDI clocks to a click
  // and the 32nds to a quarter. At 24 clocks to a quarter, 6/8 is {6, 3, 36, 8}: 1 << 3 is 8, and
  // a click lasts a dotted quarter.
  const std::vector<std::pair<std::int32_t, ByteBuffer>> named = {
      {1, {2, 1, 48, 8}}, {2, {3, 1, 48, 8}}, {3, {2, 2, 24, 8}}, {4, {3, 2, 24, 8}},
      {5, {4, 2, 24, 8}}, {6, {5, 2, 24, 8}}, {7, {6, 3, 36, 8}},
  };
  for (const auto& [code, data] : named) {
    ByteBuffer expected = {0xFF, 0x58, 0x04};
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(songkit::TimeSignatureEvent(code), expected) << code;
    // The event says what the code's name says.
    const std::string name = core::TimeSignatureName(code);
    EXPECT_EQ(std::to_string(data[0]) + "/" + std::to_string(1 << data[1]), name);
  }
  // Codes outside 1 to 7, negative ones too, give an empty buffer and not an event with made-up
  // data.
  for (const std::int32_t code : {0, 8, 9, -1, -128, 127}) EXPECT_EQ(songkit::TimeSignatureEvent(code), ByteBuffer{}) << code;
}

TEST(MidiFile, KeySignatureEventsAsSharpsOrFlatsInMajor) {
  const std::vector<std::pair<std::int32_t, std::int8_t>> named = {
      {1, 0}, {2, 1}, {3, 2}, {7, 6}, {8, 7}, {9, -1}, {10, -2}, {14, -6}, {15, -7},
  };
  for (const auto& [code, sharps] : named) {
    // Flats are negative counts in a signed byte, so one flat (code 9) is written as 0xFF. The
    // last byte, 0, stands for major.
    EXPECT_EQ(songkit::KeySignatureEvent(code), (ByteBuffer{0xFF, 0x59, 0x02, static_cast<std::uint8_t>(sharps), 0}))
        << core::KeySignatureName(code);
  }
  for (const std::int32_t code : {0, 16, 255}) EXPECT_EQ(songkit::KeySignatureEvent(code), ByteBuffer{}) << code;
}

TEST(MidiFile, TextEventsCarryTheirLengthAsAVariableLengthQuantity) {
  EXPECT_EQ(songkit::TextMetaEvent(0x03, "Bass"), (ByteBuffer{0xFF, 0x03, 0x04, 'B', 'a', 's', 's'}));
  EXPECT_EQ(songkit::TextMetaEvent(0x03, ""), (ByteBuffer{0xFF, 0x03, 0x00}));
  // A length of 200 no longer fits seven bits: 200 = 1 * 128 + 72 is written 0x81 0x48, so four
  // bytes come before the text and not three.
  const ByteBuffer longText = songkit::TextMetaEvent(0x03, std::string(200, 'x'));
  ASSERT_EQ(longText.size(), 4u + 200u);
  EXPECT_EQ(ByteBuffer(longText.begin(), longText.begin() + 4), (ByteBuffer{0xFF, 0x03, 0x81, 0x48}));
}

TEST(MidiFile, TrackChunksUseDeltaTimesAndRunningStatusWithinChannelMessages) {
  // Events carry absolute ticks and the chunk writes the differences: from 0 to 200 is 0x81 0x48,
  // and events on the same tick get 0x00.
  const std::vector<MidiEvent> events = {
      {0, songkit::TextMetaEvent(0x03, "A")},
      {0, {0xC1, 0x04}},
      {0, {0x91, 0x3C, 0x64}},
      {200, {0x91, 0x3C, 0x00}},  // same status: left out
      {200, {0x92, 0x40, 0x50}},  // another channel: written
      {200, songkit::TempoEvent(120)},
      {210, {0x92, 0x40, 0x00}},  // after a meta event: written again
  };
  const ByteBuffer body = {
      0x00, 0xFF, 0x03, 0x01, 'A',
      0x00, 0xC1, 0x04,
      0x00, 0x91, 0x3C, 0x64,
      0x81, 0x48, 0x3C, 0x00,
      0x00, 0x92, 0x40, 0x50,
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
      0x0A, 0x92, 0x40, 0x00,
      0x81, 0x80, 0x00, 0xFF, 0x2F, 0x00,  // end of track at 210 + 16384
  };
  // The length covers the body alone, without the eight bytes of tag and length. Only its lowest
  // byte is filled in here, so the body must stay under 256 bytes.
  ByteBuffer expected = {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<std::uint8_t>(body.size())};
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(songkit::EncodeTrackChunk(events, 210 + 16384), expected);

  // A track without events still needs its end-of-track event, which makes a body of four bytes.
  EXPECT_EQ(songkit::EncodeTrackChunk({}, 0), (ByteBuffer{'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(MidiFile, HeaderChunkIsFormatOneAtFortyEightTicks) {
  // The end ticks 0 and 5 make the two chunks differ, so the comparison also shows that they keep
  // their order. The track count 2 in the header comes from this list.
  const std::vector<ByteBuffer> chunks = {songkit::EncodeTrackChunk({}, 0), songkit::EncodeTrackChunk({}, 5)};
  ByteBuffer expected = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 48};
  for (const ByteBuffer& chunk : chunks) expected.insert(expected.end(), chunk.begin(), chunk.end());
  EXPECT_EQ(songkit::EncodeMidiFile(chunks), expected);
}

}  // namespace
