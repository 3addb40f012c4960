/*
 * Calls songkit::Assemble directly on song texts and checks the bytes or the fault it returns. A
 * good text gives a 520-byte header, then the stream of events, then trailing bytes; a bad one
 * gives a line number, a message and no bytes. Tables cover the messages and the spellings of
 * events, single tests cover the header layout, a shortened header and an open stream, and the
 * last test feeds in randomly damaged text. The expected bytes are written out by hand, so these
 * tests fix the file format apart from the disassembler.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "songkit/text.h"
#include "song_builder.h"

namespace {

using testing_support::Bytes;

// The line counts from 1 and includes blank and comment lines. The message is without file name
// and line number, which Assemble returns separately.
struct BadText {
  std::string text;
  int line;
  std::string message;
};

// Both the place and the exact wording are compared, so rewording a message means changing its
// case here.
TEST(Assembler, ReportsTheFirstFaultWithItsLine) {
  // Many cases sit just outside a limit. G10 is note 127, so G#10 would need 128. Five bytes from
  // offset 276 would reach 280, one past the end of the lead at 279. A thing given twice is
  // reported at its second line. Some flags make a note's first byte collide with another token: a
  // rest is 0x10, both ties 0x60, bit7 0x80 and track 15 is 0x0F, together 0xFF, the song end.
  // Track 3 with bit7 gives 0x83, the time signature's code.
  const std::vector<BadText> cases = {
      {"play C5\n", 1, "unknown word 'play'"},
      {"Db5 quarter track 1\n", 1, "unknown word 'Db5': a note is named like C5 or C#5 (sharps only, C0 to G10)"},
      {"G#10 quarter track 1\n", 1, "unknown word 'G#10': a note is named like C5 or C#5 (sharps only, C0 to G10)"},
      {"\"C5\" quarter track 1\n", 1, "a line starts with a word, not with quoted text"},
      {"title \"A\" \"B\"\n", 1, "expected title \"TEXT\""},
      {"title \"123456789012345678901234567890123\"\n", 1, "the title is 33 bytes long; it holds at most 32"},
      {"title \"A\"\ntitle \"B\"\n", 2, "the title is given twice"},
      {"title \"a\\q\"\n", 1, "bad escape in quoted text: write \\\", \\\\ or \\x and two hex digits"},
      {"title \"open\n", 1, "quoted text is not closed"},
      {"track 0 channel 0 octave 3 patch 1 on\n", 1, "the track number must be a number from 1 to 15, not '0'"},
      {"track 1 \"ABCDEFGHIJK\" channel 0 octave 3 patch 1 on\n", 1,
       "the track name is 11 bytes long; it holds at most 10"},
      {"track 1 channel 16 octave 3 patch 1 on\n", 1, "the channel must be a number from 0 to 15, not '16'"},
      {"track 1 channel 0 octave 8 patch 1 on\n", 1, "the octave must be a number from -8 to 7, not '8'"},
      {"track 1 channel 0 octave 3 patch 128 on\n", 1, "the patch must be a number from -128 to 127, not '128'"},
      {"track 1 channel 0 octave 3 patch 1\n", 1, "a track line gives its channel, octave, patch and 'on' or 'off'"},
      {"track 1 channel 0 channel 1\n", 1, "'channel' is given twice"},
      {"track 1 channel 0 octave 3 patch\n", 1, "expected a number after 'patch'"},
      {"track 1 on off\n", 1, "say 'on' or 'off' once"},
      {"track 1 \"A\" \"B\"\n", 1, "a track has one name"},
      {"track 1 volume 3\n", 1, "unknown track field 'volume': expected channel, octave, patch, on or off"},
      {"track 2 channel 0 octave 3 patch 1 on\ntrack 2 channel 0 octave 3 patch 1 on\n", 2,
       "track 2 is given twice"},
      {"word 0 1\n", 1,
       "word 0 is the track mask: set it with 'on' and 'off' on the track lines and mask-bit-15"},
      {"word 4 1\n", 1, "the word number must be a number from 1 to 3, not '4'"},
      {"word 1 0x10000\n", 1, "the word must be a number from 0 to 65535, not '0x10000'"},
      {"word 2 1\nword 2 1\n", 2, "word 2 is given twice"},
      {"lead 276 01 02 03 04 05\n", 1, "the bytes run past offset 279, the end of the lead"},
      {"gap 10 01\n", 1, "the offset must be a number from 460 to 479, not '10'"},
      {"lead 0 1g\n", 1, "'1g' is not a hex byte (one or two hex digits)"},
      {"lead 0\n", 1, "expected hex bytes such as '4d 54 00'"},
      {"length 520\n", 1, "a length inside the header must be a number from 0 to 519, not '520'"},
      {"length 100\n\nbar\n", 3, "the file ends inside its header (length 100 on line 1): it has no stream"},
      {"bar\ntitle \"late\"\n", 2, "'title' belongs to the header, before the first event"},
      {"song-end\nbar\n", 2, "'bar' after the end of the stream: bytes after it are written as trailing lines"},
      {"no-song-end\nno-song-end\n", 2,
       "'no-song-end' after the end of the stream: bytes after it are written as trailing lines"},
      {"trailing 00\n", 1, "'trailing' comes after song-end or no-song-end"},
      {"key HMAJ\n", 1, "unknown key 'HMAJ': write CMAJ to CbMAJ or a code from 0 to 255"},
      {"key GMAJ skip\n", 1, "expected key VALUE, then perhaps skip BYTE"},
      {"key GMAJ skip 256\n", 1, "the skipped byte must be a number from 0 to 255, not '256'"},
      {"tempo 256\n", 1, "the tempo must be a number from 0 to 255, not '256'"},
      {"tempo\n", 1, "expected tempo and the beats per minute"},
      {"time 4/3\n", 1,
       "unknown time signature '4/3': write 2/2, 3/2, 2/4, 3/4, 4/4, 5/4, 6/8 or a code from -128 to 127"},
      {"loudness 128\n", 1, "the loudness must be a number from -128 to 127, not '128'"},
      {"repeat-start\n", 1, "expected repeat-start and the repeat count"},
      {"bar 2\n", 1, "expected nothing after 'bar'"},
      {"C5 track 1\n", 1, "expected a duration such as quarter, or a code from 0 to 31, not 'track'"},
      {"C5 32 track 1\n", 1, "expected a duration such as quarter, or a code from 0 to 31, not '32'"},
      {"rest\n", 1, "expected a duration such as quarter, or a code from 0 to 31, at the end of the line"},
      {"C5 quarter\n", 1, "expected 'track' and the track nibble (0 to 15) after the duration"},
      {"C5 quarter track 16\n", 1, "the track nibble must be a number from 0 to 15, not '16'"},
      {"C5 quarter track 1 legato\n", 1,
       "unknown note flag 'legato': expected tie-begin, tie-end, accent, natural, sharp, flat, bit7 or note-bit7"},
      {"C5 quarter track 1 sharp flat\n", 1, "a note takes one of natural, sharp and flat"},
      {"C5 quarter track 1 accent accent\n", 1, "'accent' is given twice"},
      {"C5 quarter track 0\n", 1,
       "this note's first byte 0x00 is the group end, not a note: change its track or flags"},
      {"rest quarter track 15 tie-begin tie-end bit7\n", 1,
       "this note's first byte 0xff is the song end, not a note: change its track or flags"},
      {"C5 quarter track 3 bit7\n", 1,
       "this note's first byte 0x83 is the control code 0x83, not a note: change its track or flags"},
      {"# only a comment\nbar\n", 2, "the stream has no song-end: end it with song-end, or say no-song-end"},
      {"", 1, "the stream has no song-end: end it with song-end, or say no-song-end"},
  };
  for (const BadText& c : cases) {
    const songkit::AssembleResult result = songkit::Assemble(c.text);
    EXPECT_TRUE(result.fault) << c.text;
    EXPECT_EQ(result.fault->line, c.line) << c.text;
    EXPECT_EQ(result.fault->message, c.message) << c.text;
    // A fault must not hand over the bytes built before it, so a caller cannot mistake them for a
    // song.
    EXPECT_TRUE(result.bytes.empty());
  }
}

// The stream holds just the bytes of the one event; the loop adds the header and the song end
// around them.
struct StreamText {
  std::string text;
  Bytes stream;
};

// The bytes after the header for texts a person may write.
TEST(Assembler, ReadsEveryWayOfWritingAnEvent) {
  // Words are read without regard to case, flags in whatever order, numbers in decimal or hex.
  // Notes count semitones from C0, so A4 is 4 * 12 + 9 = 57. A note's second byte is its duration
  // code plus flags: eighth 9, accent 0x20 and flat 0xC0 make 0xE9. Negative values are stored as
  // two's complement: loudness -100 is 256 - 100 = 0x9C, and its skip byte comes before it. A rest
  // may name a pitch, which is kept. The carriage return in the last case lies inside the comment.
  const std::vector<StreamText> cases = {
      {"c#5 Quarter track 1", {0x01, 12, 61}},
      {"rest quarter track 2", {0x12, 12, 0}},
      {"rest C5 quarter track 2", {0x12, 12, 60}},
      {"C0 dotted-half track 1", {0x01, 17, 0}},
      {"C0 Dptted-Half track 1", {0x01, 17, 0}},
      {"C0 19 track 1", {0x01, 19, 0}},
      {"C0 1/4-trip track 1", {0x01, 10, 0}},
      {"A4 eighth track 4 flat accent tie-end tie-begin", {0x64, 0xE9, 57}},
      {"B4 eighth track 4 natural", {0x04, 0x49, 59}},
      {"G10 quarter track 15 note-bit7 bit7", {0x8F, 12, 0xFF}},
      {"--", {0x00}},
      {"key f#maj", {0x80, 0x00, 7}},
      {"key 200 skip 0x07", {0x80, 0x07, 200}},
      {"tempo 0x78", {0x81, 120}},
      {"bar", {0x82}},
      {"time 6/8", {0x83, 7}},
      {"time -7", {0x83, 0xF9}},
      {"loudness -100 skip 255", {0x84, 0xFF, 0x9C}},
      {"repeat-start -1", {0x85, 0xFF}},
      {"repeat-end", {0x86}},
      {"  bar   # a bar line\r", {0x82}},
  };
  for (const StreamText& c : cases) {
    // The comment line in front and the song-end behind make the event a complete text without
    // setting a header byte.
    const songkit::AssembleResult result = songkit::Assemble("# event\n" + c.text + "\nsong-end\n");
    ASSERT_FALSE(result.fault) << c.text << ": " << result.fault->message;
    // With no header lines the whole header is zero, so a stray write into it would show up as
    // well.
    Bytes expected(520, 0);
    testing_support::Append(expected, c.stream);
    expected.push_back(0xFF);
    EXPECT_EQ(result.bytes, expected) << c.text;
  }
}

// Pins the offset of each header field by setting a few and requiring zero everywhere else. The
// fields of track 3 come in an unusual order, with the name last, to show that order does not
// matter.
TEST(Assembler, HeaderLinesSetTheirBytesAndTheRestStaysZero) {
  const songkit::AssembleResult result = songkit::Assemble(
      "title \"Rag \\\"No. 1\\\"\\x00x\"\n"
      "track 3 patch -123 on octave -1 channel 9 \"Bass\\x00z\"\n"
      "track 15 channel 15 octave 7 patch 127 off\n"
      "mask-bit-15\n"
      "word 3 0xBEEF\n"
      "lead 10 4d 54\n"
      "gap 479 ff\n"
      "song-end\n"
      "trailing 01 2\n");
  ASSERT_FALSE(result.fault) << result.fault->message;
  Bytes expected(520, 0);
  // Joined from pieces because a string made from one literal would end at its zero byte. The
  // text's \x00 takes exactly two digits, so the x after it is an ordinary letter.
  const std::string title = std::string("Rag \"No. 1\"") + '\0' + "x";
  std::copy(title.begin(), title.end(), expected.begin() + 480);
  const std::string name = std::string("Bass") + '\0' + "z";
  // Names take 10 bytes per track from offset 280, so track 3 starts at 280 + 2 * 10 = 300.
  std::copy(name.begin(), name.end(), expected.begin() + 280 + 20);
  // The high nibble is the octave, -1 being 0xF. The low nibble is the channel plus one, modulo
  // 16: channel 9 gives 0xA here, and channel 15 wraps to 0 in the byte of track 15 below.
  expected[430 + 2] = 0xFA;  // octave -1, channel 9
  // Patches are signed bytes, one per track from offset 445: 256 - 123 = 133, or 0x85.
  expected[445 + 2] = 0x85;
  expected[430 + 14] = 0x70;  // octave 7, channel 15
  expected[445 + 14] = 0x7F;
  // The mask is stored high byte first, with track n at bit n - 1. Track 3 is bit 2, the 0x04 in
  // the second byte. Track 15 is off, so bit 14 stays clear beside bit 15, which has no track and
  // is set by mask-bit-15.
  expected[512] = 0x80;  // bit 15 and track 3
  expected[513] = 0x04;
  // Word 3 lies at 512 + 2 * 3 = 518, also high byte first.
  expected[518] = 0xBE;
  expected[519] = 0xEF;
  expected[10] = 0x4D;
  expected[11] = 0x54;
  expected[479] = 0xFF;
  // Trailing bytes come after the 0xFF of the song end, and a single hex digit such as 2 is a
  // whole byte.
  testing_support::Append(expected, {0xFF, 0x01, 0x02});
  EXPECT_EQ(result.bytes, expected);
}

// The title starts at offset 480, so a length of 482 keeps only its first two letters. Such a file
// has no stream, and the text needs no song-end.
TEST(Assembler, LengthCutsTheFileInsideItsHeader) {
  const songkit::AssembleResult result = songkit::Assemble("title \"Cut\"\nlength 482\n");
  ASSERT_FALSE(result.fault) << result.fault->message;
  Bytes expected(482, 0);
  expected[480] = 'C';
  expected[481] = 'u';
  EXPECT_EQ(result.bytes, expected);
}

// Here no 0xFF is added: the trailing byte follows the bar directly, which is how a song cut off
// in the middle of an event can be written.
TEST(Assembler, NoSongEndLeavesTheStreamOpen) {
  const songkit::AssembleResult result = songkit::Assemble("bar\nno-song-end\ntrailing 81\n");
  ASSERT_FALSE(result.fault) << result.fault->message;
  Bytes expected(520, 0);
  testing_support::Append(expected, {0x82, 0x81});
  EXPECT_EQ(result.bytes, expected);
}

// Text mangled at random is either a song or a fault on one of its lines, never a crash.
TEST(Assembler, MangledTextGivesASongOrAFaultOnOneOfItsLines) {
  // One song with many kinds of header, event and trailing lines, so that random edits reach many
  // branches of the parser.
  const std::string text =
      "title \"T\\\"x\\x41\"\ntrack 1 \"A\" channel 0 octave 3 patch 1 on\nword 1 0x12\nmask-bit-15\n"
      "lead 4 01 ff\ngap 470 7\ntempo 120\nkey F#MAJ skip 0x01\ntime 6/8\nloudness -3 skip 9\n"
      "repeat-start 1\nbar\nC#5 dotted-quarter track 1 tie-begin accent sharp bit7 note-bit7 # c\n"
      "rest G2 19 track 0 tie-end\n--\nrepeat-end\nsong-end\ntrailing 00 1 ab\n";
  // Quotes, #, backslashes and line ends are included because they change how the rest of a line,
  // or the line count, is read.
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789 #\"\\-x/\n\t\r";
  // The undamaged text must be a song; otherwise each run could stop at the same early fault and
  // the lines after it would go untested.
  ASSERT_FALSE(songkit::Assemble(text).fault);
  // A fixed seed gives the same texts on each run, so a failure can be repeated. Adding or
  // removing a draw changes all texts after it.
  std::mt19937 random(99);
  for (int i = 0; i < 3000; ++i) {
    std::string mangled = text;
    // Makes one to eight edits. The check for an empty text matters because the position is taken
    // modulo the size, which must not be zero.
    for (int n = 1 + static_cast<int>(random() % 8); n > 0 && !mangled.empty(); --n) {
      const std::size_t at = random() % mangled.size();
      switch (random() % 3) {
        case 0: mangled[at] = alphabet[random() % alphabet.size()]; break;
        // May ask for more characters than are left; erase then stops at the end of the string.
        case 1: mangled.erase(at, 1 + random() % 6); break;
        default: mangled.insert(at, 1, alphabet[random() % alphabet.size()]); break;
      }
    }
    const auto lines = static_cast<int>(std::count(mangled.begin(), mangled.end(), '\n')) + 1;
    const songkit::AssembleResult result = songkit::Assemble(mangled);
    if (!result.fault) continue;
    // Stops at the first bad result and prints the damaged text, which can then be made a case of
    // its own.
    ASSERT_GE(result.fault->line, 1) << mangled;
    ASSERT_LE(result.fault->line, lines) << mangled;
    ASSERT_FALSE(result.fault->message.empty()) << mangled;
  }
}

}  // namespace
