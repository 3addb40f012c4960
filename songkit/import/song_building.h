#pragma once
// Builds the song of an import: which notes it holds, and its bytes.
//
// The song is cut into segments at every note's start and end, every bar and every
// control token; a segment lasts one length of the duration table (longer stretches
// are cut into several). Each segment is one group: every note that sounds in it has
// one piece of exactly the segment's length there (a plain note where it starts, a
// tie-end piece where it goes on, with tie-begin when it goes on after), and a rest of
// that length stands in a segment where nothing sounds, and for songsim also where no
// new note starts (songsim takes a group that starts no slot together with the next).
// So songtest's shortest and songsim's longest note of every group are the segment's
// length, each note sounds once from its start to its end, and its tied pieces are
// continued just as they run out.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/import_target.h"
#include "import/note_rule.h"
#include "import/song_timeline.h"
#include "midi/midi_file.h"
#include "midi/midi_reader.h"
#include "songkit/midi.h"

namespace songkit {

inline constexpr std::int32_t kSongSlots = 16;
enum class LeftOut : std::uint8_t {
  No,
  Channel,  // its channel is beyond what the target holds
  TooLate,  // it ends after kLongestImportedSong
  Grid,     // it starts or ends where no sum of table lengths reaches
  Slots,    // more notes and rests than the slots would sound at once
};

struct SongNote {
  RuleNote rule;
  std::int32_t songTrack = -1;     // index into BuiltSong::tracks, -1 when its channel is left out
  std::int32_t streamOffset = -1;  // of its first piece, when it is in the song
  LeftOut leftOut = LeftOut::No;
  bool accent = false;
};

// Its patch byte is -128, which songtest sends but 'sngtool midi' leaves out.
inline constexpr std::int32_t kUnwritableProgram = 127;

struct SongTrack {
  std::uint8_t channel;
  std::int32_t program;  // 0..127; a channel without a program change plays program 0
  std::int32_t nibble;
  std::string name;
  std::int32_t noteCount;  // notes of the rule on the channel
};

struct LeftOutChannel {
  std::uint8_t channel;
  std::int32_t noteCount;
};

// Small, as a long song has millions.
struct SongGroup {
  std::int32_t tick;          // song ticks, at most kLongestImportedSong
  std::int32_t streamOffset;  // of its first token
};

struct BuiltSong {
  ByteBuffer bytes;
  std::vector<SongNote> notes;  // every note of the rule, in its order
  std::vector<SongTrack> tracks;
  std::vector<LeftOutChannel> leftOutChannels;
  std::vector<SongGroup> groups;  // every group, in stream order
  std::vector<std::int64_t> movedControls;  // ticks of bars and controls the grid could not place, moved later
  std::int64_t end = 0;                     // the tick the last note ends
  std::int64_t refusedSize = 0;  // the size of a song larger than kLargestImportedSong, which is not written
};

// Takes the rule's notes into the song's.
BuiltSong BuildSong(const MidiFileReading& reading, RuleNotes&& rule, const SongTimeline& timeline,
                    ImportTarget target, std::string_view title);

// `text` without control bytes and outer blanks, cut to `longest` bytes.
std::string CleanText(std::string_view text, std::size_t longest);

// True when `ticks` is a sum of the duration table's lengths.
bool IsPlaceableLength(std::int64_t ticks);

}  // namespace songkit
