// Disassembling any bytes and assembling the text gives the same bytes back.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "songkit/text.h"
#include "song_builder.h"
#include "song_generator.h"

namespace {

using testing_support::Bytes;

// The support's generator, and whether the songs carry bytes no reader looks at.
struct RoundTripGenerator : testing_support::SongGenerator {
  // false: every byte no reader looks at stays zero
  bool unreadBytes;
};

// An unread byte: zero unless the generator carries them, and then often zero still.
std::uint8_t UnreadByte(RoundTripGenerator& generator) {
  // Without unread bytes the generator isn't asked at all, so the two modes draw different songs
  // from the same seed.
  return generator.unreadBytes && generator.OneIn(3) ? generator.AnyByte() : 0;
}

// Fills the 520 header bytes by range: 280 to 429 hold fifteen names of ten bytes, 430 to 459 two
// further bytes for each of the fifteen, 480 to 511 the title, and 512 and 513 two more that are
// read. The rest are unread bytes.
Bytes RandomHeader(RoundTripGenerator& generator) {
  Bytes header(520, 0);
  for (int i = 0; i < 280; ++i) header[i] = UnreadByte(generator);
  for (int i = 460; i < 480; ++i) header[i] = UnreadByte(generator);
  for (int i = 0; i < 15; ++i) {
    // Up to ten, so a name may be empty or fill its field with no zero after it. For i = 2 and
    // length 4, bytes 300 to 303 are printable characters and 304 to 309 are unread.
    const std::uint32_t nameLength = generator.Below(11);
    for (std::uint32_t c = 0; c < 10; ++c) {
      header[280 + 10 * i + c] = c < nameLength ? static_cast<std::uint8_t>(' ' + generator.Below(95)) : UnreadByte(generator);
    }
    header[430 + i] = generator.AnyByte();
    header[445 + i] = generator.AnyByte();
  }
  const std::uint32_t titleLength = generator.Below(33);
  for (std::uint32_t c = 0; c < 32; ++c) {
    // The title may hold any byte only in the mode with unread bytes. Otherwise it is printable,
    // so that no \x00 escape turns up in the text.
    const auto titleByte = generator.unreadBytes ? generator.AnyByte() : static_cast<std::uint8_t>(' ' + generator.Below(95));
    header[480 + c] = c < titleLength ? titleByte : UnreadByte(generator);
  }
  // The top bit here is the one the text writes as mask-bit-15, so the mode without unread bytes
  // clears it.
  header[512] = static_cast<std::uint8_t>(generator.AnyByte() & (generator.unreadBytes ? 0xFF : 0x7F));
  header[513] = generator.AnyByte();
  for (int i = 514; i < 520; ++i) header[i] = UnreadByte(generator);
  return header;
}

// Appends one whole token. 0x00, 0x82 and 0x86 stand alone, 0x81, 0x83 and 0x85 take one more
// byte, and 0x80 and 0x84 take two, the first of them unread. The others are three bytes long. No
// token starts with 0xFF, so the song end is left to the caller.
void AppendRandomToken(RoundTripGenerator& generator, Bytes& stream) {
  const std::uint8_t controls[] = {0x00, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86};
  if (generator.OneIn(3)) {
    const std::uint8_t first = controls[generator.Below(8)];
    stream.push_back(first);
    if (first == 0x80 || first == 0x84) stream.push_back(UnreadByte(generator));
    if (first == 0x80 || first == 0x84 || first == 0x81 || first == 0x83 || first == 0x85) {
      stream.push_back(generator.AnyByte());
    }
    return;
  }
  std::uint8_t first = 0;
  do {
    first = static_cast<std::uint8_t>(generator.Below(0x80) | (UnreadByte(generator) & 0x80));
  } while (first == 0x00 || (first >= 0x80 && first <= 0x86) || first == 0xFF);
  stream.push_back(first);
  stream.push_back(generator.AnyByte());
  stream.push_back(static_cast<std::uint8_t>(generator.Below(0x80) | (UnreadByte(generator) & 0x80)));
}

// A song that decodes token by token; with unread bytes it may also end without a song
// end, inside a token, or go on after its song end.
Bytes StructuredSong(RoundTripGenerator& generator) {
  Bytes song = RandomHeader(generator);
  const std::uint32_t tokens = generator.Below(60);
  for (std::uint32_t i = 0; i < tokens; ++i) AppendRandomToken(generator, song);
  // Songs without unread bytes always get their song end; of the others, about one in four does
  // not.
  if (!generator.unreadBytes || !generator.OneIn(4)) {
    song.push_back(0xFF);
    if (generator.unreadBytes && generator.OneIn(2)) {
      for (std::uint32_t n = generator.Below(40); n > 0; --n) song.push_back(generator.AnyByte());
    }
  } else if (generator.OneIn(2)) {
    // A token cut short by the end of the file.
    Bytes token;
    // A token of one byte can't be cut inside, so it is drawn again until it has at least two.
    while (token.size() < 2) {
      token.clear();
      AppendRandomToken(generator, token);
    }
    // Leaves at least one byte and drops at least one: a token of three keeps two or one, a token
    // of two keeps one.
    token.resize(token.size() - 1 - generator.Below(static_cast<std::uint32_t>(token.size()) - 1));
    testing_support::Append(song, token);
  }
  return song;
}

// Makes one to six changes to a structured song. They may hit the header as well as the stream,
// and may leave the file shorter than a header.
Bytes MutatedSong(RoundTripGenerator& generator) {
  Bytes song = StructuredSong(generator);
  // The controls, the song end and the values next to them, where a change is most likely to alter
  // how the following bytes are split into tokens.
  const std::uint8_t telling[] = {0x00, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0xFF, 0x7F, 0x87, 0xFE};
  // Erasing or cutting at 0 can empty the song, and then there is no position left to draw.
  for (std::uint32_t n = 1 + generator.Below(6); n > 0 && !song.empty(); --n) {
    const std::size_t at = generator.Below(static_cast<std::uint32_t>(song.size()));
    switch (generator.Below(5)) {
      case 0: song[at] = generator.AnyByte(); break;
      case 1: song[at] = telling[generator.Below(sizeof telling)]; break;
      case 2: song.insert(song.begin() + static_cast<std::ptrdiff_t>(at), generator.AnyByte()); break;
      case 3: song.erase(song.begin() + static_cast<std::ptrdiff_t>(at)); break;
      default: song.resize(at); break;
    }
  }
  return song;
}

// Lengths from 0 to 699 fall on both sides of the 520 byte header.
Bytes RandomBytes(RoundTripGenerator& generator) {
  Bytes bytes(generator.Below(700));
  for (auto& byte : bytes) byte = generator.AnyByte();
  return bytes;
}

// A failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
// at the first bad song.
void ExpectRoundTrip(const Bytes& bytes, const std::string& what) {
  const std::string text = songkit::Disassemble(bytes);
  const songkit::AssembleResult result = songkit::Assemble(text);
  ASSERT_FALSE(result.fault) << what << ": line " << result.fault->line << ": " << result.fault->message << "\n" << text;
  ASSERT_EQ(result.bytes, bytes) << what << "\n" << text;
  // Both tell the same lines: where the text's lines stand is where the disassembler put them.
  ASSERT_EQ(result.lines, songkit::DisassemblyLines(bytes)) << what << "\n" << text;
}

TEST(RoundTrip, GeneratedSongsMutatedSongsAndRandomBytes) {
  // The inner braces fill the base generator, the last value the flag. One generator serves all
  // three kinds, so adding a draw anywhere changes every later song.
  RoundTripGenerator generator{{std::mt19937(20240611)}, true};
  for (int i = 0; i < 2000; ++i) {
    ASSERT_NO_FATAL_FAILURE(ExpectRoundTrip(StructuredSong(generator), "song " + std::to_string(i)));
    ASSERT_NO_FATAL_FAILURE(ExpectRoundTrip(MutatedSong(generator), "mutated song " + std::to_string(i)));
    ASSERT_NO_FATAL_FAILURE(ExpectRoundTrip(RandomBytes(generator), "random bytes " + std::to_string(i)));
  }
}

TEST(RoundTrip, EveryShortFileAndEveryCutOfAToken) {
  // The stream is three tokens of three bytes and the song end. The loop cuts at every size from 0
  // up, so each token is seen with one, two and three of its bytes.
  const Bytes full = testing_support::MakeSong({0x80, 0x07, 0x02, 0x84, 0x00, 0x9C, 0x61, 0x29, 0xBD, 0xFF});
  for (std::size_t size = 0; size <= full.size(); ++size) {
    ASSERT_NO_FATAL_FAILURE(ExpectRoundTrip(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size)),
                                            "first " + std::to_string(size) + " bytes"));
  }
}

TEST(RoundTrip, SongsWithoutUnreadBytesHaveNoRawForms) {
  RoundTripGenerator generator{{std::mt19937(7)}, false};
  // The words the text uses only for bytes no reader looks at or for an unusual ending. With such
  // bytes left zero, none may appear.
  const char* rawForms[] = {"lead ", "gap ", "word ", "mask-bit-15", "length ", "skip ", "bit7",
                            "trailing ", "no-song-end", "\\x00"};
  for (int i = 0; i < 500; ++i) {
    const Bytes song = StructuredSong(generator);
    const std::string text = songkit::Disassemble(song);
    for (const char* raw : rawForms) ASSERT_EQ(text.find(raw), std::string::npos) << raw << " in\n" << text;
    ASSERT_NO_FATAL_FAILURE(ExpectRoundTrip(song, "clean song " + std::to_string(i)));
  }
}

}  // namespace
