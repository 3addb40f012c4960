/*
 * Turns the text form of a song into its bytes, one line at a time, and remembers which line wrote
 * which bytes. Each line is split into words, matched to a reader by its first word, tested for
 * its place in the order of header, stream and trailing bytes, and written into an Assembly that
 * the readers share. The first fault ends the reading with its line number. Assemble joins header
 * and stream at the end, while AssembleChangedText reuses an earlier result and reads just the
 * changed lines, going back to Assemble where a change could affect more than those.
 */
#include "songkit/text.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "line_words.h"
#include "songkit/messages.h"
#include "core/song_file.h"
#include "core/stream_tokens.h"
#include "text_vocabulary.h"

namespace songkit {
namespace {

using Words = std::vector<LineWord>;

enum class StreamEnding { Open, SongEnd, NoSongEnd };

// What the lines read so far have built. Header fields are stored at their final offsets as they
// come; the track mask, the length and the stream are kept apart until the last line is read.
struct Assembly {
  // Starts as zeros, so a header byte that no line sets is 0 in the file, including the rest of a
  // short title or track name.
  std::array<std::uint8_t, core::kStreamOffset> header{};
  std::uint16_t trackMask = 0;
  bool titleSeen = false;
  std::array<bool, core::kTrackCount> trackSeen{};
  std::array<bool, core::kHeaderWordCount> wordSeen{};
  std::int32_t length = -1;  // -1: the file holds its whole header
  std::int32_t lengthLine = 0;
  std::int32_t currentLine = 0;
  std::int32_t firstStreamLine = 0;  // 0 until a stream line is read
  StreamEnding ending = StreamEnding::Open;
  std::vector<std::uint8_t> stream;
  SourceLines lines;
};

// Each line reader reports its fault through `error` and returns false.
using LineReader = bool (*)(const Words& words, Assembly* song, std::string* error);

bool Fail(std::string* error, std::string message) {
  *error = std::move(message);
  return false;
}

bool ExpectWordCount(const Words& words, std::size_t count, std::string_view form, std::string* error) {
  if (words.size() == count) return true;
  return Fail(error, "expected " + std::string(form));
}

// Both bounds are inclusive and must fit 32 bits, as the result is narrowed after the range test.
// Quoted digits are refused, and `value` is left as it was on a fault.
bool ReadNumber(const LineWord& word, std::int64_t low, std::int64_t high, std::string_view what,
                std::int32_t* value, std::string* error) {
  std::int64_t number = 0;
  if (word.quoted || !ParseNumber(word.text, &number) || number < low || number > high) {
    return Fail(error, std::string(what) + " must be a number from " + std::to_string(low) + " to " +
                           std::to_string(high) + ", not " + QuoteForMessage(word.text));
  }
  *value = static_cast<std::int32_t>(number);
  return true;
}

// Reads from word `from` to the end of the line and demands at least one byte. Bytes before a bad
// word are already appended when it fails, so the vector of a failed call is not to be used.
bool ReadHexBytes(const Words& words, std::size_t from, std::vector<std::uint8_t>* bytes, std::string* error) {
  if (from >= words.size()) return Fail(error, "expected hex bytes such as '4d 54 00'");
  for (std::size_t i = from; i < words.size(); ++i) {
    std::uint8_t byte = 0;
    if (words[i].quoted || !ParseHexByte(words[i].text, &byte)) {
      return Fail(error, QuoteForMessage(words[i].text) + " is not a hex byte (one or two hex digits)");
    }
    bytes->push_back(byte);
  }
  return true;
}

// --- Header lines.

bool ReadTitle(const Words& words, Assembly* song, std::string* error) {
  if (words.size() != 2 || !words[1].quoted) return Fail(error, "expected title \"TEXT\"");
  if (song->titleSeen) return Fail(error, "the title is given twice");
  if (words[1].text.size() > static_cast<std::size_t>(core::kTitleFieldLength)) {
    return Fail(error, "the title is " + std::to_string(words[1].text.size()) + " bytes long; it holds at most " +
                           std::to_string(core::kTitleFieldLength));
  }
  song->titleSeen = true;
  std::copy(words[1].text.begin(), words[1].text.end(), song->header.begin() + core::kTitleOffset);
  return true;
}

bool ReadTrack(const Words& words, Assembly* song, std::string* error) {
  if (words.size() < 2) return Fail(error, "expected a track number from 1 to 15 after 'track'");
  std::int32_t number = 0;
  if (!ReadNumber(words[1], 1, core::kTrackCount, "the track number", &number, error)) return false;
  const std::int32_t index = number - 1;
  if (song->trackSeen[index]) return Fail(error, "track " + std::to_string(number) + " is given twice");
  song->trackSeen[index] = true;
  song->lines.trackLines[static_cast<std::size_t>(index)] = song->currentLine;

  struct TrackField {
    std::string_view word;
    std::int32_t low, high;
    std::int32_t value;
    bool seen;
  };
  // The order matters: the code after the loop takes channel, octave and patch by index.
  std::array<TrackField, 3> fields = {{
      {kChannelWord, 0, 15, 0, false},
      {kOctaveWord, -8, 7, 0, false},
      {kPatchWord, -128, 127, 0, false},
  }};
  // -1 until the line says 'on' or 'off', then 1 or 0; this tells a missing word from 'off'.
  std::int32_t on = -1;
  bool named = false;
  for (std::size_t at = 2; at < words.size(); ++at) {
    const LineWord& word = words[at];
    if (word.quoted) {
      if (named) return Fail(error, "a track has one name");
      if (word.text.size() > static_cast<std::size_t>(core::kTrackNameLength)) {
        return Fail(error, "the track name is " + std::to_string(word.text.size()) +
                               " bytes long; it holds at most " + std::to_string(core::kTrackNameLength));
      }
      std::copy(word.text.begin(), word.text.end(),
                song->header.begin() + core::kTrackNamesOffset + core::kTrackNameLength * index);
      named = true;
      continue;
    }
    if (word.text == kOnWord || word.text == kOffWord) {
      if (on >= 0) return Fail(error, "say 'on' or 'off' once");
      on = word.text == kOnWord;
      continue;
    }
    TrackField* field = nullptr;
    for (TrackField& candidate : fields) {
      if (word.text == candidate.word) field = &candidate;
    }
    if (field == nullptr) {
      return Fail(error, "unknown track field " + QuoteForMessage(word.text) +
                             ": expected channel, octave, patch, on or off");
    }
    if (field->seen) return Fail(error, QuoteForMessage(word.text) + " is given twice");
    if (at + 1 >= words.size()) return Fail(error, "expected a number after " + QuoteForMessage(word.text));
    // Steps onto the number, so that the loop's own step goes on to the word after it.
    if (!ReadNumber(words[++at], field->low, field->high, "the " + word.text, &field->value, error)) return false;
    field->seen = true;
  }
  if (!fields[0].seen || !fields[1].seen || !fields[2].seen || on < 0) {
    return Fail(error, "a track line gives its channel, octave, patch and 'on' or 'off'");
  }
  const std::int32_t channel = fields[0].value, octave = fields[1].value, patch = fields[2].value;
  // Octave in the high four bits as two's complement, channel plus one in the low four. Channel 0
  // with octave -1 gives 0xF1; channel 15 wraps to 0, so with octave 0 it gives 0x00.
  song->header[core::kChannelRangeOffset + index] = static_cast<std::uint8_t>(((octave & 0x0F) << 4) | ((channel + 1) & 0x0F));
  song->header[core::kPatchOffset + index] = static_cast<std::uint8_t>(patch);
  // Track 1 is bit 0. An 'off' track needs no write, as its bit starts clear.
  if (on) song->trackMask = static_cast<std::uint16_t>(song->trackMask | (1u << index));
  return true;
}

// The fifteen track lines own bits 0 to 14 of the mask, so the bit left over has a line of its
// own.
bool ReadSpareMaskBit(const Words& words, Assembly* song, std::string* error) {
  if (!ExpectWordCount(words, 1, "nothing after 'mask-bit-15'", error)) return false;
  song->trackMask = static_cast<std::uint16_t>(song->trackMask | kSpareMaskBit);
  return true;
}

bool ReadHeaderWordLine(const Words& words, Assembly* song, std::string* error) {
  if (!ExpectWordCount(words, 3, "word N VALUE, with N from 1 to 3", error)) return false;
  std::int32_t word = 0, value = 0;
  if (!words[1].quoted && words[1].text == "0") {
    return Fail(error, "word 0 is the track mask: set it with 'on' and 'off' on the track lines and mask-bit-15");
  }
  if (!ReadNumber(words[1], 1, core::kHeaderWordCount - 1, "the word number", &word, error)) return false;
  if (!ReadNumber(words[2], 0, 0xFFFF, "the word", &value, error)) return false;
  if (song->wordSeen[word]) return Fail(error, "word " + std::to_string(word) + " is given twice");
  song->wordSeen[word] = true;
  // Words are two bytes each, high byte first: 0x1234 is stored as 12 34.
  const std::int32_t offset = core::kHeaderWordsOffset + 2 * word;
  song->header[offset] = static_cast<std::uint8_t>(value >> 8);
  song->header[offset + 1] = static_cast<std::uint8_t>(value & 0xFF);
  return true;
}

// `begin` and `end` bound the region in file offsets, with `end` one past its last byte. Rows may
// come in any order and leave holes; where two overlap, the later line wins.
bool ReadRegionRow(const Words& words, Assembly* song, std::int32_t begin, std::int32_t end, std::string* error) {
  if (words.size() < 2) return Fail(error, "expected " + words[0].text + " OFFSET and hex bytes");
  std::int32_t offset = 0;
  if (!ReadNumber(words[1], begin, end - 1, "the offset", &offset, error)) return false;
  std::vector<std::uint8_t> bytes;
  if (!ReadHexBytes(words, 2, &bytes, error)) return false;
  if (offset + static_cast<std::int64_t>(bytes.size()) > end) {
    return Fail(error, "the bytes run past offset " + std::to_string(end - 1) + ", the end of the " + words[0].text);
  }
  std::copy(bytes.begin(), bytes.end(), song->header.begin() + offset);
  return true;
}

bool ReadLead(const Words& words, Assembly* song, std::string* error) {
  return ReadRegionRow(words, song, 0, core::kTrackNamesOffset, error);
}

bool ReadGap(const Words& words, Assembly* song, std::string* error) {
  return ReadRegionRow(words, song, core::kGapOffset, core::kTitleOffset, error);
}

// Header lines may come after this one: the whole header is still built, and Assemble cuts it to
// the length at the end. A length of 0 is valid and gives an empty file, which is why -1 stands
// for none.
bool ReadLength(const Words& words, Assembly* song, std::string* error) {
  if (!ExpectWordCount(words, 2, "length N: the file ends inside its header, after N bytes", error)) return false;
  if (song->length >= 0) return Fail(error, "the length is given twice");
  song->lengthLine = song->currentLine;
  song->lines.endLine = song->currentLine;
  return ReadNumber(words[1], 0, core::kStreamOffset - 1, "a length inside the header", &song->length, error);
}

// --- Stream lines.

bool ReadGroupEnd(const Words& words, Assembly* song, std::string* error) {
  if (!ExpectWordCount(words, 1, "nothing after '--'", error)) return false;
  song->stream.push_back(core::kGroupEndByte);
  return true;
}

// "skip N" at the end of a key or loudness line: the byte before the operand.
bool ReadSkip(const Words& words, std::uint8_t* skipped, std::string* error) {
  *skipped = 0;
  // No skip on the line means that the byte is 0. Three words fall through to the fault, as 'skip'
  // needs its number.
  if (words.size() == 2) return true;
  if (words.size() != 4 || words[2].quoted || words[2].text != kSkipWord) {
    return Fail(error, "expected " + words[0].text + " VALUE, then perhaps skip BYTE");
  }
  std::int32_t value = 0;
  if (!ReadNumber(words[3], 0, 255, "the skipped byte", &value, error)) return false;
  *skipped = static_cast<std::uint8_t>(value);
  return true;
}

bool ReadKey(const Words& words, Assembly* song, std::string* error) {
  if (words.size() < 2) return Fail(error, "expected a key name such as GMAJ, or a key code, after 'key'");
  std::int32_t key = 0;
  if (words[1].quoted || !ParseKey(words[1].text, &key)) {
    return Fail(error,
                "unknown key " + QuoteForMessage(words[1].text) + ": write CMAJ to CbMAJ or a code from 0 to 255");
  }
  std::uint8_t skipped = 0;
  if (!ReadSkip(words, &skipped, error)) return false;
  // The skipped byte goes between the code and its operand, though the line names it last.
  song->stream.insert(song->stream.end(), {core::kKeySignatureByte, skipped, static_cast<std::uint8_t>(key)});
  return true;
}

bool ReadTempo(const Words& words, Assembly* song, std::string* error) {
  if (!ExpectWordCount(words, 2, "tempo and the beats per minute", error)) return false;
  std::int32_t tempo = 0;
  if (!ReadNumber(words[1], 0, 255, "the tempo", &tempo, error)) return false;
  song->stream.insert(song->stream.end(), {core::kTempoByte, static_cast<std::uint8_t>(tempo)});
  return true;
}

bool ReadBar(const Words& words, Assembly* song, std::string* error) {
  if (!ExpectWordCount(words, 1, "nothing after 'bar'", error)) return false;
  song->stream.push_back(core::kMeasureBarByte);
  return true;
}

bool ReadTime(const Words& words, Assembly* song, std::string* error) {
  if (!ExpectWordCount(words, 2, "time and a time signature such as 4/4", error)) return false;
  std::int32_t time = 0;
  if (words[1].quoted || !ParseTime(words[1].text, &time)) {
    return Fail(error, "unknown time signature " + QuoteForMessage(words[1].text) +
                           ": write 2/2, 3/2, 2/4, 3/4, 4/4, 5/4, 6/8 or a code from -128 to 127");
  }
  song->stream.insert(song->stream.end(), {core::kTimeSignatureByte, static_cast<std::uint8_t>(time)});
  return true;
}

bool ReadLoudness(const Words& words, Assembly* song, std::string* error) {
  if (words.size() < 2) return Fail(error, "expected a loudness from -128 to 127 after 'loudness'");
  std::int32_t loudness = 0;
  if (!ReadNumber(words[1], -128, 127, "the loudness", &loudness, error)) return false;
  std::uint8_t skipped = 0;
  if (!ReadSkip(words, &skipped, error)) return false;
  // Negative values are stored as two's complement: 'loudness -3 skip 7' writes the code, 7 and
  // 0xFD.
  song->stream.insert(song->stream.end(), {core::kLoudnessByte, skipped, static_cast<std::uint8_t>(loudness)});
  return true;
}

bool ReadRepeatStart(const Words& words, Assembly* song, std::string* error) {
  if (!ExpectWordCount(words, 2, "repeat-start and the repeat count", error)) return false;
  std::int32_t count = 0;
  if (!ReadNumber(words[1], -128, 127, "the repeat count", &count, error)) return false;
  song->stream.insert(song->stream.end(), {core::kRepeatStartByte, static_cast<std::uint8_t>(count)});
  return true;
}

bool ReadRepeatEnd(const Words& words, Assembly* song, std::string* error) {
  if (!ExpectWordCount(words, 1, "nothing after 'repeat-end'", error)) return false;
  song->stream.push_back(core::kRepeatEndByte);
  return true;
}

bool ReadSongEnd(const Words& words, Assembly* song, std::string* error) {
  if (!ExpectWordCount(words, 1, "nothing after 'song-end'", error)) return false;
  song->stream.push_back(core::kSongEndByte);
  song->ending = StreamEnding::SongEnd;
  song->lines.endLine = song->currentLine;
  return true;
}

bool ReadNoSongEnd(const Words& words, Assembly* song, std::string* error) {
  if (!ExpectWordCount(words, 1, "nothing after 'no-song-end'", error)) return false;
  // Writes no byte, so this line gets no entry in lines.stream; endLine is the record of where it
  // stands.
  song->ending = StreamEnding::NoSongEnd;
  song->lines.endLine = song->currentLine;
  return true;
}

bool ReadTrailing(const Words& words, Assembly* song, std::string* error) {
  return ReadHexBytes(words, 1, &song->stream, error);
}

std::string ControlCodeName(std::uint8_t first) {
  switch (core::TokenKindOf(first)) {
    case core::TokenKind::GroupEnd: return "the group end";
    case core::TokenKind::SongEnd: return "the song end";
    default: {
      char text[48];
      std::snprintf(text, sizeof text, "the control code 0x%02x", first);
      return text;
    }
  }
}

// A line is an optional 'rest', the note, the duration, 'track' and its nibble in fixed order,
// then flags in any order. Everything is gathered first and the three bytes are written at the
// end, so a faulty line adds nothing to the stream.
bool ReadNote(const Words& words, Assembly* song, std::string* error) {
  std::size_t at = 0;
  std::int32_t note = 0;
  const bool rest = words[0].text == kRestWord;
  if (rest) {
    ++at;
    // The note name of a rest may be left out; a word that is not one stays for the duration to
    // read.
    if (at < words.size() && !words[at].quoted && ParseNoteName(words[at].text, &note)) ++at;
  } else {
    ParseNoteName(words[0].text, &note);  // ReadLine has checked it
    ++at;
  }
  std::int32_t duration = 0;
  if (at >= words.size() || words[at].quoted || !ParseDuration(words[at].text, &duration)) {
    return Fail(error, "expected a duration such as quarter, or a code from 0 to 31, " +
                           (at < words.size() ? "not " + QuoteForMessage(words[at].text)
                                              : std::string("at the end of the line")));
  }
  ++at;
  if (at + 1 >= words.size() || words[at].quoted || words[at].text != kTrackWord) {
    return Fail(error, "expected 'track' and the track nibble (0 to 15) after the duration");
  }
  std::int32_t nibble = 0;
  if (!ReadNumber(words[at + 1], 0, 15, "the track nibble", &nibble, error)) return false;
  at += 2;

  // Flag words in the order of kNoteFlagWords: tie-begin, tie-end, accent, bit7, note-bit7.
  constexpr std::string_view kNoteFlagWords[] = {kTieBeginWord, kTieEndWord, kAccentWord, kFirstBit7Word,
                                                  kNoteBit7Word};
  std::array<bool, 5> flags{};
  std::int32_t accidental = 0;
  for (; at < words.size(); ++at) {
    const LineWord& word = words[at];
    bool known = false;
    // A quoted word enters neither loop and so ends as an unknown flag, even when its text spells
    // one.
    for (std::size_t f = 0; f < flags.size() && !word.quoted; ++f) {
      if (word.text != kNoteFlagWords[f]) continue;
      if (flags[f]) return Fail(error, QuoteForMessage(word.text) + " is given twice");
      flags[f] = known = true;
    }
    for (std::int32_t code = 1; code < 4 && !word.quoted; ++code) {
      if (word.text != kAccidentalWords[code]) continue;
      if (accidental != 0) return Fail(error, "a note takes one of natural, sharp and flat");
      accidental = code;
      known = true;
    }
    if (!known) {
      return Fail(error, "unknown note flag " + QuoteForMessage(word.text) +
                             ": expected tie-begin, tie-end, accent, natural, sharp, flat, bit7 or note-bit7");
    }
  }
  const bool tieBegin = flags[0], tieEnd = flags[1], accent = flags[2], firstBit7 = flags[3], noteBit7 = flags[4];

  const auto first = static_cast<std::uint8_t>(nibble | (rest ? core::kRestBit : 0) | (tieEnd ? core::kTieEndBit : 0) |
                                                (tieBegin ? core::kTieBeginBit : 0) | (firstBit7 ? 0x80 : 0));
  // Events are told apart by their first byte, and some mixes of nibble and flags make the byte of
  // a control code. Written out, it would be read back as that event, so the line is refused
  // instead.
  if (core::TokenKindOf(first) != core::TokenKind::Note) {
    char text[160];
    std::snprintf(text, sizeof text, "this note's first byte 0x%02x is %s, not a note: change its track or flags",
                  first, ControlCodeName(first).c_str());
    return Fail(error, text);
  }
  // The duration needs the low five bits (0 to 31) and the accidental code the top two: duration 4
  // with code 2 and no accent gives 0x84.
  const auto second = static_cast<std::uint8_t>(duration | (accent ? core::kAccentBit : 0) | (accidental << 6));
  // Bit 7 lies outside the note number: note 60 with note-bit7 becomes 0xbc.
  const auto third = static_cast<std::uint8_t>(note | (noteBit7 ? 0x80 : 0));
  song->stream.insert(song->stream.end(), {first, second, third});
  return true;
}

enum class Section { Header, Stream, AfterEnd };

struct LineKind {
  std::string_view word;
  Section section;
  LineReader read;
};

// Searched from the top before a word is tried as a note, so a word added here takes precedence
// over a note name.
constexpr LineKind kLineKinds[] = {
    {kTitleWord, Section::Header, ReadTitle},
    {kTrackWord, Section::Header, ReadTrack},
    {kSpareMaskBitWord, Section::Header, ReadSpareMaskBit},
    {kWordWord, Section::Header, ReadHeaderWordLine},
    {kLeadWord, Section::Header, ReadLead},
    {kGapWord, Section::Header, ReadGap},
    {kLengthWord, Section::Header, ReadLength},
    {kGroupEndWord, Section::Stream, ReadGroupEnd},
    {kKeyWord, Section::Stream, ReadKey},
    {kTempoWord, Section::Stream, ReadTempo},
    {kBarWord, Section::Stream, ReadBar},
    {kTimeWord, Section::Stream, ReadTime},
    {kLoudnessWord, Section::Stream, ReadLoudness},
    {kRepeatStartWord, Section::Stream, ReadRepeatStart},
    {kRepeatEndWord, Section::Stream, ReadRepeatEnd},
    {kSongEndWord, Section::Stream, ReadSongEnd},
    {kNoSongEndWord, Section::Stream, ReadNoSongEnd},
    {kTrailingWord, Section::AfterEnd, ReadTrailing},
};

// Puts the line in its place in the file's order: header, stream, bytes after the end.
bool CheckSection(const LineKind& kind, Assembly* song, std::string* error) {
  const std::string word = QuoteForMessage(kind.word);
  switch (kind.section) {
    case Section::Header:
      if (song->firstStreamLine != 0) return Fail(error, word + " belongs to the header, before the first event");
      return true;
    case Section::Stream:
      if (song->ending != StreamEnding::Open) {
        return Fail(error, word + " after the end of the stream: bytes after it are written as trailing lines");
      }
      // Set before the reader runs, and also by no-song-end, so that a later header line is
      // refused even if no byte was written.
      if (song->firstStreamLine == 0) song->firstStreamLine = song->currentLine;
      return true;
    case Section::AfterEnd:
      if (song->ending == StreamEnding::Open) return Fail(error, word + " comes after song-end or no-song-end");
      return true;
  }
  return true;
}

// Reads the line with `read` and notes where the stream bytes it wrote stand.
bool ReadLineOfKind(const LineKind& kind, const Words& words, Assembly* song, std::string* error) {
  const std::size_t streamBefore = song->stream.size();
  if (!CheckSection(kind, song, error) || !kind.read(words, song, error)) return false;
  // Lines that write no stream bytes get no place. The entries thus rise strictly in both line and
  // offset, which the search and copying in AssembleChangedText rely on.
  if (song->stream.size() > streamBefore) {
    song->lines.stream.push_back(
        LinePlace{core::kStreamOffset + static_cast<std::int32_t>(streamBefore), song->currentLine});
  }
  return true;
}

// `words` must not be empty. Table words are tried first, then 'rest' and note names, and anything
// else is a fault.
bool ReadLine(const Words& words, Assembly* song, std::string* error) {
  if (words[0].quoted) return Fail(error, "a line starts with a word, not with quoted text");
  for (const LineKind& kind : kLineKinds) {
    if (words[0].text != kind.word) continue;
    return ReadLineOfKind(kind, words, song, error);
  }
  const LineKind noteKind{words[0].text, Section::Stream, ReadNote};
  std::int32_t note = 0;
  if (words[0].text != kRestWord && !ParseNoteName(words[0].text, &note)) {
    const char letter = words[0].text[0];
    const bool looksLikeNote = (letter >= 'A' && letter <= 'G') || (letter >= 'a' && letter <= 'g');
    return Fail(error, "unknown word " + QuoteForMessage(words[0].text) +
                           (looksLikeNote ? ": a note is named like C5 or C#5 (sharps only, C0 to G10)" : ""));
  }
  return ReadLineOfKind(noteKind, words, song, error);
}

AssembleResult Failure(std::int32_t line, std::string message) {
  AssembleResult result;
  result.fault = SongFault{std::move(message), line};
  return result;
}

}  // namespace

// Reads the text in one pass and stops at the first fault. What depends on the whole text, a
// missing end or a length with a stream beside it, is tested after the last line.
AssembleResult Assemble(std::string_view text) {
  Assembly song;
  Words words;
  std::string error;
  std::int32_t lineNumber = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t lineEnd = text.find('\n', at);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    const std::string_view line = text.substr(at, lineEnd - at);
    at = lineEnd + 1;
    ++lineNumber;
    if (!SplitLineWords(line, &words, &error)) return Failure(lineNumber, error);
    // Lines without words are still counted, so that messages and recorded places match the text.
    if (words.empty()) continue;
    song.currentLine = lineNumber;
    if (!ReadLine(words, &song, &error)) return Failure(lineNumber, error);
  }

  if (song.length >= 0) {
    if (song.firstStreamLine != 0) {
      return Failure(song.firstStreamLine, "the file ends inside its header (length " + std::to_string(song.length) +
                                               " on line " + std::to_string(song.lengthLine) + "): it has no stream");
    }
  } else if (song.ending == StreamEnding::Open) {
    return Failure(std::max(lineNumber, 1), "the stream has no song-end: end it with song-end, or say no-song-end");
  }

  // Stored now because each track line may add a bit. With tracks 1 and 3 on, the mask is 0x0005
  // and the bytes are 00 05.
  song.header[core::kHeaderWordsOffset] = static_cast<std::uint8_t>(song.trackMask >> 8);
  song.header[core::kHeaderWordsOffset + 1] = static_cast<std::uint8_t>(song.trackMask & 0xFF);
  AssembleResult result;
  result.lines = std::move(song.lines);
  if (song.length >= 0) {
    result.bytes.assign(song.header.begin(), song.header.begin() + song.length);
    return result;
  }
  result.bytes = std::move(song.stream);
  // The header is a fixed kStreamOffset bytes, which is what makes the offsets recorded in
  // lines.stream offsets into the whole file.
  result.bytes.insert(result.bytes.begin(), song.header.begin(), song.header.end());
  return result;
}

}  // namespace songkit

namespace songkit {
namespace {

// The stream bytes of one change's new lines, read as the lines of a stream that goes on
// after them; false when a line is not such a line (or is the stream's end), with `error`
// set when it has a fault the whole text would report the same way.
bool ReadStreamLines(std::string_view lines, std::int32_t firstLine, Assembly* scratch, std::int32_t* lineCount,
                     std::string* error) {
  Words words;
  std::size_t at = 0;
  std::int32_t line = firstLine;
  *lineCount = 0;
  while (at < lines.size()) {
    std::size_t end = lines.find('\n', at);
    end = end == std::string_view::npos ? lines.size() : end;
    // Set before the line is split, since the caller takes the fault's line from here.
    scratch->currentLine = line;
    if (!SplitLineWords(lines.substr(at, end - at), &words, error)) return false;
    if (!words.empty() && !ReadLine(words, scratch, error)) return false;
    // A change that ends the stream alters how later lines read. Clearing the message tells the
    // caller to read the whole text instead of reporting a fault.
    if (scratch->ending != StreamEnding::Open || scratch->length >= 0) {
      error->clear();
      return false;
    }
    at = end + 1;
    ++line;
    ++*lineCount;
  }
  return true;
}

}  // namespace

// `changes` must be in rising order without overlap, with line numbers of the old text, because
// the copying runs forward once. `newText` is the text with the changes made, and is read when the
// short way does not apply. The loop alternates: old bytes up to a change, then the change's new
// bytes; the old tail comes last.
AssembleResult AssembleChangedText(std::string_view newText, const AssembleResult& before,
                                   std::span<const LineChange> changes) {
  const SourceLines& old = before.lines;
  // Lines between the first that writes stream bytes and the one that ends the stream
  // read the same wherever they stand there; others need the whole text read again.
  if (before.fault || old.stream.empty() || old.endLine <= 0) return Assemble(newText);
  const std::int32_t firstStreamLine = old.stream.front().line;
  for (const LineChange& change : changes) {
    if (change.firstLine <= firstStreamLine || change.firstLine + change.lineCount > old.endLine) {
      return Assemble(newText);
    }
    // Text without a final newline would run into the old line after it, and the two could not be
    // read apart.
    if (!change.text.empty() && change.text.back() != '\n') return Assemble(newText);
  }

  AssembleResult result;
  result.bytes.reserve(before.bytes.size() + 64);
  result.lines.endLine = old.endLine;
  result.lines.trackLines = old.trackLines;
  result.lines.stream.reserve(old.stream.size() + 16);
  std::size_t place = 0;         // the next old line that writes bytes
  std::size_t copied = 0;        // old bytes copied so far
  std::int32_t lineShift = 0;    // new line numbers less old ones, so far
  // Byte offsets of old lines: each writes up to where the next one starts.
  const auto offsetOfLine = [&](std::int32_t line) -> std::size_t {
    // Finds the first entry at or after `line`, so a line that writes nothing yields the offset of
    // the next that does, and a line after the last entry yields the end of the bytes.
    const auto found = std::lower_bound(old.stream.begin(), old.stream.end(), line,
                                        [](const LinePlace& p, std::int32_t value) { return p.line < value; });
    return found == old.stream.end() ? before.bytes.size() : static_cast<std::size_t>(found->offset);
  };

  // The header is copied whole; from here on `copied` is the old offset that matches the end of
  // result.bytes.
  result.bytes.assign(before.bytes.begin(), before.bytes.begin() + static_cast<std::ptrdiff_t>(old.stream.front().offset));
  copied = static_cast<std::size_t>(old.stream.front().offset);
  Assembly scratch;
  // Makes a header line among the new ones fail with the message that the whole text would give.
  scratch.firstStreamLine = firstStreamLine;
  std::string error;
  for (const LineChange& change : changes) {
    // The old lines before the change, as they were.
    const std::size_t from = offsetOfLine(change.firstLine);
    // Places are moved before the bytes are copied, while the size of result.bytes still matches
    // `copied`. If they are 203 and 200, an old offset 210 becomes 213.
    while (place < old.stream.size() && old.stream[place].line < change.firstLine) {
      const LinePlace& at = old.stream[place++];
      result.lines.stream.push_back(
          LinePlace{at.offset + static_cast<std::int32_t>(result.bytes.size()) - static_cast<std::int32_t>(copied),
                    at.line + lineShift});
    }
    result.bytes.insert(result.bytes.end(), before.bytes.begin() + static_cast<std::ptrdiff_t>(copied),
                        before.bytes.begin() + static_cast<std::ptrdiff_t>(from));
    // Skips the old bytes of the replaced lines. A change with no old lines leaves `copied` at
    // `from`, a pure insertion.
    copied = offsetOfLine(change.firstLine + change.lineCount);
    while (place < old.stream.size() && old.stream[place].line < change.firstLine + change.lineCount) ++place;
    // The new lines, read as stream lines.
    scratch.stream.clear();
    // Cleared for each change, so that offsets in scratch start again at kStreamOffset, which is
    // taken off below.
    scratch.lines.stream.clear();
    std::int32_t lineCount = 0;
    // The shift turns the old line number into the new one, so places and faults carry lines of
    // the new text.
    if (!ReadStreamLines(change.text, change.firstLine + lineShift, &scratch, &lineCount, &error)) {
      // No message means that the new lines end the stream, which has to be settled with the whole
      // text.
      if (error.empty()) return Assemble(newText);
      return Failure(scratch.currentLine, error);
    }
    // As with the old places, this comes before the bytes are added, since the offsets start from
    // the present end of result.bytes.
    for (const LinePlace& at : scratch.lines.stream) {
      result.lines.stream.push_back(
          LinePlace{static_cast<std::int32_t>(result.bytes.size()) + at.offset - core::kStreamOffset, at.line});
    }
    result.bytes.insert(result.bytes.end(), scratch.stream.begin(), scratch.stream.end());
    // Two old lines replaced by five add 3 to each later line number.
    lineShift += lineCount - change.lineCount;
  }
  // The lines after the last change, up to the end line and any trailing bytes, move by the shift
  // gathered so far.
  for (; place < old.stream.size(); ++place) {
    const LinePlace& at = old.stream[place];
    result.lines.stream.push_back(
        LinePlace{at.offset + static_cast<std::int32_t>(result.bytes.size()) - static_cast<std::int32_t>(copied),
                  at.line + lineShift});
  }
  result.bytes.insert(result.bytes.end(), before.bytes.begin() + static_cast<std::ptrdiff_t>(copied), before.bytes.end());
  result.lines.endLine = old.endLine + lineShift;
  return result;
}

}  // namespace songkit
