// The MIDI reader of the import, byte for byte: what it takes from a file that uses
// running status, system-exclusive and meta events and an unknown chunk, and the exact
// message of every fault it names; the grid of the note rule, and the grids the import
// refuses; the tempo a song starts with; a file listed as a MIDI port is sent it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "songkit/midi.h"
#include "import/note_rule.h"
#include "midi/midi_file.h"
#include "midi/midi_reader.h"
#include "core/song_file.h"
#include "core/stream_tokens.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using songkit::MidiChannelEventKind;

// Fourteen bytes: the chunk type, a body length that stays 6, and three 16-bit fields, high byte
// first. The offsets in the fault tests follow from this layout: length at 4, format at 8,
// division at 12, first track chunk at 14.
Bytes Header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, static_cast<std::uint8_t>(format >> 8), static_cast<std::uint8_t>(format),
          static_cast<std::uint8_t>(tracks >> 8), static_cast<std::uint8_t>(tracks),
          static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)};
}

// The length field is taken from the body, so a chunk built here never disagrees with its own
// size; the cases that need a wrong length or a cut-off chunk spell out their bytes instead.
// Exactly four characters of `type` are read.
Bytes Chunk(const char* type, const Bytes& body) {
  Bytes chunk(type, type + 4);
  const auto size = static_cast<std::uint32_t>(body.size());
  // High byte first: a body of 300 bytes (0x12C) gets the length bytes 00 00 01 2C, the cast
  // keeping the low eight bits of each shift.
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(size >> shift));
  chunk.insert(chunk.end(), body.begin(), body.end());
  return chunk;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A file with one track body (it starts at offset 22).
Bytes OneTrack(const Bytes& body) { return Join({Header(0, 1, 96), Chunk("MTrk", body)}); }

// Twelve bytes of other events stand among the notes, yet only program changes, note-ons and
// note-offs become channel events. Pressure, pitch bend and the controller leave no event but must
// still be read at their right lengths, or what follows them would be misread.
TEST(ImportReading, TakesWhatRealFilesHold) {
  const Bytes file = Join({
      Header(1, 1, 96),
      Chunk("XFIH", {1, 2, 3}),  // an unknown chunk is skipped
      Chunk("MTrk", {
                        0x00, 0xFF, 0x03, 0x04, 'T', 'u', 'n', 'e',        // track name
                        0x00, 0xFF, 0x04, 0x03, 'O', 'r', 'g',             // instrument name
                        0x00, 0xF0, 0x03, 0x43, 0x12, 0xF7,                // system exclusive
                        0x00, 0xF7, 0x02, 0x01, 0x02,                      // an escape
                        0x00, 0xC1, 0x05,                                  // program 5 on channel 1
                        0x00, 0x91, 0x3C, 0x64,                            // note-on
                        0x00, 0x40, 0x50,                                  // running status: another
                        0x00, 0xFF, 0x01, 0x02, 'h', 'i',                  // a text event keeps it
                        0x60, 0x3C, 0x00,                                  // note-on of velocity 0
                        0x00, 0xD1, 0x10, 0x00, 0xE1, 0x00, 0x40,          // pressure, pitch bend
                        0x00, 0xB1, 0x07, 0x64,                            // a controller
                        0x00, 0x81, 0x40, 0x00,                            // note-off
                        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,          // tempo
                        0x00, 0xFF, 0x58, 0x04, 0x06, 0x03, 0x24, 0x08,    // 6/8
                        0x00, 0xFF, 0x59, 0x02, 0xFD, 0x01,                // three flats, minor
                        0x81, 0x00, 0xFF, 0x2F, 0x00,                      // end of track at 96 + 128
                        0x12, 0x34,                                        // bytes after it are not read
                    }),
  });
  const songkit::MidiFileReading reading = songkit::ReadMidiFile(file);
  ASSERT_TRUE(reading.ok) << songkit::FaultMessage(songkit::MidiReadingFault(reading));
  EXPECT_EQ(reading.format, 1);
  EXPECT_EQ(reading.division, 96);
  // A size of one also shows that the unknown chunk before the track was not taken for a track.
  ASSERT_EQ(reading.tracks.size(), 1u);
  const songkit::MidiTrack& track = reading.tracks[0];
  EXPECT_EQ(track.name, "Tune");
  EXPECT_EQ(track.instrumentName, "Org");
  // The last delta time takes two bytes: 0x81 gives 1 * 128 and 0x00 adds 0, so the track ends 128
  // ticks after the events of tick 96.
  EXPECT_EQ(track.endTick, 96 + 128);
  ASSERT_EQ(track.events.size(), 5u);
  // A program change carries its program number in `key` and a velocity of 0. The channel is 1
  // throughout, including for the two note-ons that have no status byte of their own.
  const auto expect = [&](std::size_t i, std::int64_t tick, MidiChannelEventKind kind, int key, int velocity) {
    EXPECT_EQ(track.events[i].tick, tick) << i;
    EXPECT_EQ(track.events[i].kind, kind) << i;
    EXPECT_EQ(track.events[i].channel, 1) << i;
    EXPECT_EQ(track.events[i].key, key) << i;
    EXPECT_EQ(track.events[i].velocity, velocity) << i;
  };
  expect(0, 0, MidiChannelEventKind::ProgramChange, 5, 0);
  expect(1, 0, MidiChannelEventKind::NoteOn, 0x3C, 0x64);
  expect(2, 0, MidiChannelEventKind::NoteOn, 0x40, 0x50);
  // A note-on of velocity 0 is still a note-on in the reading, not turned into a note-off. It also
  // depends on the status 0x91 outlasting the text event before it.
  expect(3, 96, MidiChannelEventKind::NoteOn, 0x3C, 0);
  expect(4, 96, MidiChannelEventKind::NoteOff, 0x40, 0);
  // Tempo, time signature and key signature belong to the whole reading, not to the track that
  // held them. The tempo bytes 07 A1 20 are 500,000 microseconds.
  ASSERT_EQ(reading.tempos.size(), 1u);
  EXPECT_EQ(reading.tempos[0].microsecondsPerQuarter, 500000u);
  ASSERT_EQ(reading.timeSignatures.size(), 1u);
  EXPECT_EQ(reading.timeSignatures[0].numerator, 6);
  // The denominator is kept as a power of two, as the file has it: 3 stands for 2 * 2 * 2 = 8.
  EXPECT_EQ(reading.timeSignatures[0].denominatorPower, 3);
  ASSERT_EQ(reading.keySignatures.size(), 1u);
  // The count is a signed byte: 0xFD reads as -3, flats being negative.
  EXPECT_EQ(reading.keySignatures[0].sharps, -3);
  EXPECT_TRUE(reading.keySignatures[0].minor);
}

// With OneTrack the body starts at 22, so after a one-byte delta time the event's status is at 23.
// Faults of a whole event point there; a fault of a single byte points at that byte, as in 00 90
// 3C 90, where the second 0x90 is at 25. A missing track is reported at the end of the file: 14 +
// 8 + 4 = 26.
TEST(ImportReading, NamesEveryFaultByItsOffset) {
  // The case at offset 31 is the counterpart of the text event in the test above: a
  // system-exclusive event ends running status, so the data byte 0x3C after it has no status to
  // continue.
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {{}, "offset 0: not a Standard MIDI File: it does not begin with an MThd chunk"},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 6}, "offset 0: not a Standard MIDI File: it does not begin with an MThd chunk"},
      {{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, "offset 10: the file ends inside its MThd chunk"},
      {{'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 1, 0, 1, 0, 96}, "offset 4: an MThd chunk of 4 bytes, not at least 6"},
      {{'M', 'T', 'h', 'd', 0, 0, 0, 9, 0, 1, 0, 1, 0, 96}, "offset 4: the MThd chunk runs past the end of the file"},
      {Header(2, 1, 96), "offset 8: format 2 (independent sequences) cannot be imported"},
      {Header(7, 1, 96), "offset 8: format 7 is no MIDI file format"},
      {Header(1, 1, 0xE728), "offset 12: a time-code division cannot be imported, only ticks per quarter note"},
      {Header(1, 1, 0), "offset 12: a division of 0 ticks per quarter note"},
      {Join({Header(1, 2, 96), Chunk("MTrk", {0x00, 0xFF, 0x2F, 0x00})}),
       "offset 26: the header declares 2 tracks, the file holds 1"},
      {Join({Header(1, 1, 96), Bytes{'M', 'T', 'r', 'k', 0}}), "offset 14: the file ends inside a chunk header"},
      {Join({Header(1, 1, 96), Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 9, 0x00, 0xFF}}),
       "offset 14: a chunk of 9 bytes, but the file ends after 2"},
      {OneTrack({0x00, 0x3C, 0x40}), "offset 23: data byte 0x3C with no running status"},
      {OneTrack({0x81, 0x81, 0x81, 0x81, 0x01, 0x90}), "offset 22: a delta time is a variable-length quantity of more than 4 bytes"},
      {OneTrack({0x00, 0x90, 0x3C, 0x90}), "offset 25: status byte 0x90 where a data byte belongs"},
      {OneTrack({0x00, 0x90, 0x3C}), "offset 25: a channel message runs past the end of its track chunk"},
      {OneTrack({0x00, 0xFF, 0x03, 0x10, 0x41}), "offset 23: a meta event of 16 bytes runs past the end of its track chunk"},
      {OneTrack({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}), "offset 23: a tempo event of 2 bytes, not 3"},
      {OneTrack({0x00, 0xFF, 0x58, 0x02, 0x04, 0x02}), "offset 23: a time signature event of 2 bytes, not 4"},
      {OneTrack({0x00, 0xFF, 0x59, 0x01, 0x00}), "offset 23: a key signature event of 1 bytes, not 2"},
      {OneTrack({0x00, 0xF2, 0x00}), "offset 23: status byte 0xF2 does not belong in a file"},
      {OneTrack({0x00, 0xF0, 0x05, 0x01}), "offset 23: a system-exclusive event of 5 bytes runs past the end of its track chunk"},
      {OneTrack({0x00, 0x90, 0x3C, 0x40, 0x00, 0xF0, 0x01, 0xF7, 0x00, 0x3C, 0x00}),
       "offset 31: data byte 0x3C with no running status"},
      {OneTrack({0x00}), "offset 23: an event runs past the end of its track chunk"},
  };
  for (const auto& [file, message] : cases) {
    const songkit::MidiImport result = songkit::ImportMidi(file, {});
    // Stops here without a fault, since the message below is taken from it. A refused file must
    // yield neither messages nor a partial song.
    ASSERT_TRUE(result.fault);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_EQ(songkit::FaultMessage(*result.fault), message);
    EXPECT_TRUE(result.song.empty());
  }
}

// A quarter note is 48 song ticks, so a file tick becomes tick * 48 / division before it is
// rounded to the grid.
TEST(ImportReading, GridRoundsToTheNearestMultipleHalvesUp) {
  struct Case {
    std::int64_t tick;
    std::int32_t division, grid;
    std::int64_t songTick;
  };
  // Several cases sit just below a half and fail if the value is rounded twice. 143 at 96 is 71.5
  // song ticks, under the half of 72, so grid 48 gives 48; rounding first to 72 would give 96. 39
  // at 960 is 1.95 and must give 0, not 4.
  const Case cases[] = {
      {0, 96, 4, 0},      {96, 96, 4, 48},   {120, 120, 4, 48}, {60, 120, 4, 24},  {2, 48, 4, 4},
      {1, 48, 4, 0},      {30, 120, 4, 12},  {40, 120, 4, 16},  {40, 960, 4, 4},   {39, 960, 4, 0},
      {1, 960, 1, 0},     {10, 960, 1, 1},   {5, 480, 1, 1},    {4, 480, 1, 0},    {143, 96, 48, 48},
      {144, 96, 48, 96},  {7, 7, 192, 0},    {14, 7, 192, 192}, {1, 1, 4, 48},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(songkit::GridTick(c.tick, c.division, c.grid), c.songTick)
        << c.tick << " at " << c.division << " grid " << c.grid;
  }
}

TEST(ImportReading, RefusesAGridOutsideItsRange) {
  // One well-formed quarter note, so the grid is the only reason left to refuse the import.
  const Bytes file = OneTrack({0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00});
  // Values just outside both ends, and a negative one.
  for (const std::int32_t grid : {0, -4, songkit::kLargestGrid + 1}) {
    songkit::ImportSettings settings;
    settings.grid = grid;
    const songkit::MidiImport result = songkit::ImportMidi(file, settings);
    EXPECT_EQ(result.fault, songkit::SongFault{"a grid of " + std::to_string(grid) + " ticks: the grid is 1 to 192 song ticks"});
    EXPECT_TRUE(result.messages.empty());
    EXPECT_TRUE(result.song.empty());
  }
}

// The operands of the song's tempo tokens, in stream order.
std::vector<std::int32_t> Tempos(const songkit::ByteBuffer& song) {
  std::vector<std::int32_t> tempos;
  // The song must reach at least to the stream offset, so call this only on an import that gave no
  // fault. Nothing in the loop moves the cursor but ReadToken, which has to advance it for the
  // loop to reach EndOfData.
  const std::uint8_t* cursor = song.data() + core::kStreamOffset;
  for (core::Token token = core::ReadToken(cursor, song.data() + song.size()); token.kind != core::TokenKind::EndOfData;
       token = core::ReadToken(cursor, song.data() + song.size())) {
    if (token.kind == core::TokenKind::Tempo) tempos.push_back(token.operand);
  }
  return tempos;
}

TEST(ImportReading, ASongWithoutAUsableTempoAtItsStartPlaysAt120) {
  // Both bodies begin with their own delta time, so they can be joined in either order. 0x60 is 96
  // ticks, one quarter at OneTrack's division.
  const Bytes quarterNote = {0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00};
  const Bytes zeroTempo = {0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00};
  const std::vector<std::pair<Bytes, std::vector<std::string>>> cases = {
      {quarterNote, {}},
      {Join({zeroTempo, quarterNote}), {"warning: bar 1 beat 1: a tempo of 0 microseconds to the quarter note: left out"}},
  };
  for (const auto& [body, warnings] : cases) {
    songkit::ImportSettings settings;
    settings.target = songkit::ImportTarget::Both;
    const songkit::MidiImport result = songkit::ImportMidi(OneTrack(body), settings);
    ASSERT_FALSE(result.fault) << ::testing::PrintToString(result.messages);
    // The last message is not a warning and is left out of the comparison; the range needs at
    // least one message to be there.
    EXPECT_EQ(std::vector<std::string>(result.messages.begin(), result.messages.end() - 1), warnings);
    // Exactly one tempo token: the tempo of 0 must neither replace the default nor add a second
    // token.
    EXPECT_EQ(Tempos(result.song), std::vector<std::int32_t>{120});
  }
}

}  // namespace

namespace {

// A MIDI file as a port is sent it: every track's messages in one list by tick; at one
// tick note-offs, then program changes, then note-ons, each in track order; times by the
// tempo changes of any track (the last of one tick holds).
TEST(MidiMessages, MergesTheTracksInTheOrderAPortIsSentThem) {
  // The tempo changes stand in the first track alone, while the notes they time are in the other
  // two.
  const Bytes file = Join({
      Header(1, 3, 48),
      Chunk("MTrk", {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,   // 500,000 µs a quarter
                     0x30, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,   // tick 48: 250,000
                     0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,   // tick 48 again: 1,000,000 holds
                     0x00, 0xFF, 0x2F, 0x00}),
      Chunk("MTrk", {0x00, 0x90, 0x3C, 0x64,                     // C4 on
                     0x30, 0x90, 0x3E, 0x64,                     // tick 48: D4 on, before ...
                     0x00, 0x3C, 0x00,                           // ... C4 off in the file
                     0x18, 0x80, 0x3E, 0x40,                     // tick 72: D4 off (a note-off)
                     0x00, 0xFF, 0x2F, 0x00}),
      Chunk("MTrk", {0x00, 0xC1, 0x05,                           // program 5 on channel 1
                     0x30, 0x91, 0x40, 0x50,                     // tick 48: E4 on ...
                     0x00, 0xC1, 0x07,                           // ... then program 7
                     0x30, 0x91, 0x40, 0x00,                     // tick 96: E4 off
                     0x00, 0xFF, 0x2F, 0x00}),
  });
  const songkit::MidiMessageList list = songkit::ListMidiMessages(file);
  ASSERT_FALSE(list.fault);
  EXPECT_EQ(list.ticksPerQuarter, 48);
  struct Expected {
    std::int64_t tick;
    double seconds;
    std::vector<std::uint8_t> bytes;
  };
  // Tick 48 is one quarter at 0.5 s. From there a quarter lasts 1 s, so tick 72 falls at 0.5 +
  // 24/48 = 1.0 and tick 96 at 1.5; had 250,000 held, tick 72 would be at 0.625. The C4 note-on of
  // velocity 0 sorts as a note-off but keeps its status 0x90, here written out although the file
  // used running status.
  const std::vector<Expected> expected = {
      {0, 0, {0xC1, 0x05}},         {0, 0, {0x90, 0x3C, 0x64}},   {48, 0.5, {0x90, 0x3C, 0x00}},
      {48, 0.5, {0xC1, 0x07}},      {48, 0.5, {0x90, 0x3E, 0x64}}, {48, 0.5, {0x91, 0x40, 0x50}},
      {72, 1.0, {0x80, 0x3E, 0x40}}, {96, 1.5, {0x91, 0x40, 0x00}},
  };
  ASSERT_EQ(list.messages.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const songkit::TimedMidiMessage& message = list.messages[i];
    EXPECT_EQ(message.tick, expected[i].tick) << i;
    EXPECT_DOUBLE_EQ(message.seconds, expected[i].seconds) << i;
    // Only the first `size` bytes count: a program change has two, a note message three.
    EXPECT_EQ(Bytes(message.bytes.begin(), message.bytes.begin() + message.size), expected[i].bytes) << i;
  }
  // Three tempo events, two entries: the later one at tick 48 takes the place of the earlier.
  ASSERT_EQ(list.tempos.size(), 2u);
  EXPECT_EQ(list.tempos[1].tick, 48);
  EXPECT_EQ(list.tempos[1].microsecondsPerQuarter, 1000000u);
  EXPECT_EQ(list.timing.endTick, 96);
  EXPECT_DOUBLE_EQ(list.timing.endSeconds, 1.5);
  // Timing the file without listing its messages must come to the same end.
  EXPECT_DOUBLE_EQ(songkit::TimeMidiFile(file).endSeconds, 1.5);
  EXPECT_TRUE(songkit::ListMidiMessages(Bytes{'M', 'T', 'h', 'd'}).fault);
}

}  // namespace
