/*
 * Draws random songs by weighted choice: mostly plausible values, with rarer odd ones mixed in.
 * GeneratedSong builds a stream from groups of controls, notes and a closing byte, then puts a
 * random header before it. All draws come from the one generator passed along, so adding, removing
 * or reordering a draw changes the songs that follow from a seed.
 */
#include "song_generator.h"

namespace testing_support {
namespace {

void AppendControls(SongGenerator& g, Bytes& stream) {
  if (g.OneIn(4)) {
    const std::uint8_t tempos[] = {0, 1, 2, 3, 4, 60, 66, 120, 255};
    stream.insert(stream.end(), {0x81, g.OneIn(2) ? tempos[g.Below(9)] : g.AnyByte()});
  }
  if (g.OneIn(8)) stream.insert(stream.end(), {0x80, g.AnyByte(), static_cast<std::uint8_t>(g.Below(20))});
  // The subtraction wraps: draws 0 and 1 become 254 and 255, the others 0 to 9.
  if (g.OneIn(8)) stream.insert(stream.end(), {0x83, static_cast<std::uint8_t>(g.Below(12) - 2)});
  if (g.OneIn(4)) stream.insert(stream.end(), {0x84, 0x00, g.OneIn(3) ? g.AnyByte() : static_cast<std::uint8_t>(40 + g.Below(88))});
  if (g.OneIn(6)) stream.push_back(0x82);
  if (g.OneIn(12)) stream.insert(stream.end(), {0x85, static_cast<std::uint8_t>(g.OneIn(2) ? 1 : g.Below(4) - 1)});
}

void AppendNote(SongGenerator& g, Bytes& stream) {
  const std::uint8_t usual[] = {3, 6, 9, 12, 15, 18, 20, 1, 4, 7, 10, 13, 16, 5, 8, 11, 14, 17};
  const std::uint8_t none[] = {0, 2, 19, 21, 25, 31};
  NoteSpec note;
  note.trackNibble = static_cast<std::uint8_t>(g.OneIn(12) ? g.Below(16) : g.Below(5));
  note.durationCode = g.OneIn(15) ? none[g.Below(6)] : usual[g.Below(18)];
  // Usually one of eight neighbouring keys, 57 to 64, so that notes often collide.
  note.note = static_cast<std::uint8_t>(g.OneIn(8) ? g.Below(128) : 57 + g.Below(8));
  note.rest = g.OneIn(6);
  note.tieBegin = g.OneIn(4);
  note.tieEnd = g.OneIn(4);
  note.accent = g.OneIn(4);
  note.accidental = static_cast<std::uint8_t>(g.Below(4));
  Append(stream, NoteBytes(note));
}

}  // namespace

std::string RandomText(SongGenerator& g, std::uint32_t longest) {
  std::string text;
  for (std::uint32_t n = g.Below(longest + 1); n > 0; --n) {
    // Neither branch gives a zero byte, which MakeSong uses as padding.
    text += static_cast<char>(g.OneIn(10) ? 1 + g.Below(255) : ' ' + g.Below(95));
  }
  return text;
}

SongHeader RandomHeader(SongGenerator& g) {
  SongHeader header = DefaultHeader();
  // At most 31 of the title's 32 bytes, so a zero always follows it; a name may fill its 10.
  header.title = RandomText(g, 31);
  for (TrackSpec& track : header.tracks) {
    track.name = RandomText(g, 10);
    const std::uint8_t octave = g.OneIn(4) ? g.Below(16) : 3;
    track.channelRange = static_cast<std::uint8_t>(octave << 4 | g.Below(6));
    track.patch = g.OneIn(6) ? g.AnyByte() : static_cast<std::uint8_t>(1 + g.Below(127));
  }
  header.trackMask = static_cast<std::uint16_t>(g.Below(0x10000));
  return header;
}

Bytes GeneratedSong(SongGenerator& g) {
  Bytes stream;
  if (g.OneIn(25)) {
    for (std::uint32_t n = g.Below(200); n > 0; --n) stream.push_back(g.AnyByte());
    return MakeSong(RandomHeader(g), stream);
  }
  for (std::uint32_t groups = g.Below(40); groups > 0; --groups) {
    AppendControls(g, stream);
    // Rarely 14 to 19 notes in one group, otherwise 0 to 4.
    const std::uint32_t notes = g.OneIn(30) ? 14 + g.Below(6) : g.Below(5);
    for (std::uint32_t n = 0; n < notes; ++n) AppendNote(g, stream);
    stream.push_back(g.OneIn(8) ? 0x86 : 0x00);
  }
  // The byte removed is the last group's closing 0x00 or 0x86; with no groups there is none to
  // remove.
  if (g.OneIn(8) && !stream.empty()) stream.pop_back();  // the last notes meet the song's end
  if (!g.OneIn(10)) stream.push_back(0xFF);
  return MakeSong(RandomHeader(g), stream);
}

}  // namespace testing_support
