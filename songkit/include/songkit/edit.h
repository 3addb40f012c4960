#pragma once
// Edits of a song's notes as its piano roll shows them, written into its text: an edit
// changes the notes it edits and no other. Every other note keeps its track, key, start
// and end as songtest plays the song (its notated time), and every other line of the
// text stays as it was written. Where the format needs it to keep the other notes in
// place, the edit adds a rest, splits a group or ties a note over groups; an edit the
// format cannot write without moving another note is refused, with the reason.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "songkit/check.h"
#include "songkit/fault.h"
#include "songkit/text.h"

namespace songkit {

// A note to write: where it sounds, as songtest's roll shows it.
struct NoteToAdd {
  std::int32_t track = 0;     // header track, 1 to 15 (songtest plays track nibble N on track N + 1)
  std::int32_t key = 0;       // the key it sounds, after the track's transposition
  std::int32_t start = 0;     // songtest's tick
  std::int32_t length = 0;    // ticks
  std::int32_t likeLine = 0;  // a note line whose accent it keeps (a moved or copied note), or 0
};

// One edit: notes taken away, named by the first line of each (a tie chain is one note,
// named by its first line), and notes written. A moved note is both. Every pass of a
// note in a repeated passage is that one line: taking it away takes every pass.
struct SongEdit {
  std::vector<std::int32_t> removeLines;
  std::vector<NoteToAdd> add;
};

struct SongtestTimeline;  // how songtest plays a song, as edits need it

// A song text and what is known of it, kept from one edit to the next so that each
// edit reads again only what it changed.
struct TextSong {
  std::string text;
  AssembleResult assembled;  // its song, or its first fault
  // How songtest plays the song; null on a fault, and while it is left for later
  // (Timing::Later): what needs it then works it out for itself.
  std::shared_ptr<const SongtestTimeline> timeline;
};

// When a song read works out how songtest plays it: at once, or later (TimeTextSong),
// so that a newly opened text is there sooner.
enum class Timing { Now, Later };

TextSong ReadTextSong(std::string text, Timing timing = Timing::Now);

// A song file as its text (Disassemble), without reading the text back: the song is the
// file's bytes, the lines those of its disassembly.
TextSong TextSongOfSong(std::span<const std::uint8_t> song, Timing timing = Timing::Now);

// Works out the timeline of a song that assembles and has none yet.
void TimeTextSong(TextSong& song);

// The check of a text's song for `target`: CheckText of it, or, `asSongFile`, CheckSong
// of its bytes with its lines (a song file as opened). A timeline left for later is
// worked out from the check's own run of songtest, where there would be two runs.
SongCheck CheckTextSong(TextSong& song, CheckProgram target, bool asSongFile = false);

// The song of the text with `changes` made to it (in its lines, in order, apart): equal
// to ReadTextSong of the changed text.
TextSong ChangeTextSong(const TextSong& song, std::span<const LineChange> changes, Timing timing = Timing::Now);

struct EditedText {
  std::vector<LineChange> changes;      // how the old text becomes it, in line order
  std::vector<std::int32_t> noteLines;  // the first line of each added note in the new text, in the order given
  TextSong song;                        // the new text's song
  // The refusal: nothing changes. Its message names the lines it is about, and has no
  // place of its own.
  std::optional<SongFault> fault;
};

// Writes `edit` into the song text `text`. Refused when the text does not assemble, a
// line to take away holds no note that songtest plays, a note to add has no place in
// the format (a key or length it cannot write, a tick before the start), or the result
// would move any other note or not sound as asked.
EditedText EditTextSong(const TextSong& song, const SongEdit& edit);
EditedText EditSongText(std::string_view text, const SongEdit& edit);

// The notes that start at `lines` (the first line of each), where songtest first plays
// each, with likeLine set: what moving, lengthening or copying them starts from. A line
// that starts no note that sounds is left out.
std::vector<NoteToAdd> NotesOfLines(const TextSong& song, std::span<const std::int32_t> lines);

// A length one note event writes, and its word in the song text.
struct WritableLength {
  std::int32_t ticks = 0;
  std::string_view word;
};
// Every one of them, shortest first: a roll's snap grid and the lengths a note may be
// given take these.
std::span<const WritableLength> WritableLengths();

}  // namespace songkit
