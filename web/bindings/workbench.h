#pragma once
// What the page's worker asks of the song library, on the input the page holds: the
// input as it was opened or typed (a song file or a song text), and the last song that
// input gave, with the lines of its text. A text with a fault keeps the last good song,
// so the picture stays while its author types. Every command's input limit holds here.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "songkit/check.h"
#include "songkit/edit.h"
#include "songkit/input.h"
#include "songkit/midi.h"
#include "songkit/program.h"
#include "songkit/roll_scene.h"
#include "songkit/text.h"

namespace workbench {

// A roll the page shows: the scene it was drawn from and the song it was drawn for.
struct ShownRoll {
  std::shared_ptr<const songkit::RollScene> scene;
  std::uint64_t songVersion = 0;
  songkit::RollLayout layout;
};

struct Held {
  std::string name;                 // the file's name, as messages show it
  std::vector<std::uint8_t> input;  // the bytes of the song file as opened (empty once it is typed over)
  songkit::InputKind kind = songkit::InputKind::Song;
  songkit::TextSong text;           // the text as the page shows it, with its song when it assembles
  // The problems of what was opened or typed, for both programs, once asked (a roll
  // drawn first shows sooner).
  std::optional<songkit::SongCheck> check;
  // The last text that gave a song: a text with a fault keeps it, so the picture stays
  // while its author types.
  songkit::TextSong lastGood;
  bool lastGoodAsOpened = false;    // the last good text is a song file's own, not typed
  bool hasSong = false;
  std::uint64_t songVersion = 0;    // counts the songs held, for the rolls drawn of them
  std::array<ShownRoll, 2> rolls;   // by program: songtest, songsim
};

// A fault of the file `name`, named after it as the commands name their inputs.
std::string NamedFault(const std::string& name, const songkit::SongFault& fault);

struct Opened {
  bool ok = false;
  std::string text;     // the song's text: the disassembly, or the text as given
  std::int32_t line = 0;  // the line of a fault in the text
  std::string message;  // the fault or the refusal, named after the file as the commands name it
};

// Holds a song file or a song text newly opened: a text with a fault holds no song.
Opened Open(Held& held, std::string name, std::vector<std::uint8_t> bytes, songkit::InputKind kind);
// Holds the text as typed: a fault keeps the last good song.
Opened Retype(Held& held, std::string text);
// Holds the text with `changes` made to it (in its lines): what typing in the page changed.
Opened ChangeText(Held& held, const std::vector<songkit::LineChange>& changes);

// Works out how songtest plays the song held, where opening it left that for later.
void TimeHeld(Held& held);

struct Edited {
  bool ok = false;
  std::string refusal;                      // why not, when not ok
  std::vector<songkit::LineChange> changes;  // how the text changed, in its old lines
  std::vector<std::int32_t> noteLines;      // the first line of each note written
};
// Writes an edit of notes into the text held, when it has no fault; a refusal changes nothing.
Edited EditNotes(Held& held, const songkit::SongEdit& edit);

// What `sngtool check --json` writes for the input held: one JSON line.
std::string ProblemsJson(Held& held);

// What the page's roll of `program` becomes: the whole picture, or an update of the one
// it shows, the version `shownVersion` of the roll (0: none), when that is the one last
// drawn, with `layout`.
struct RollView {
  bool drawn = false;     // false: the text has no song yet
  std::uint64_t version = 0;  // of the roll drawn
  bool whole = true;
  std::string svg;        // the whole picture, when whole
  songkit::RollUpdate update;
  std::vector<std::int32_t> noteLines;  // the data-line of every rect.note, in order
  std::vector<songkit::RunSpan> runSpans;  // where each g.run lies, when whole
};
RollView ViewRoll(Held& held, songkit::SongProgram program, const songkit::RollLayout& layout,
                  std::uint64_t shownVersion);

// The words of rect.note `index` of the roll of `program` last viewed.
std::string NoteTitle(const Held& held, songkit::SongProgram program, std::int32_t index);

// What `sngtool roll --for PROGRAM` draws of the page's text (the song last good).
std::string DrawPicture(const Held& held, songkit::SongProgram program);

struct Trace {
  std::string bytes;  // what `sngtool trace --for PROGRAM` writes
  std::string standardError;
  int exitStatus = 0;
};
Trace TraceHeld(const Held& held, songkit::SongProgram program);

// Why a file of `size` bytes named `name` is refused before its bytes are read, as the
// commands refuse it: larger than the limit its name tells (LargestFileNamed). Empty when
// it is within it; the bytes then tell the kind, whose own limit Open and ImportFile keep.
std::string SizeRefusal(const std::string& name, double size);

// The name of the song an import of the MIDI file `name` makes: its title, as a song file.
std::string SongNameOfImport(std::string_view name);

// `sngtool import NAME -o SONG`, with `target` none for the automatic choice.
songkit::MidiImport ImportFile(const std::string& name, std::span<const std::uint8_t> midi,
                               std::optional<songkit::ImportTarget> target, std::int32_t grid);

// Does, on `song` (a small song file) and with a Held of its own, what the page does with
// a song: imports its MIDI file, opens it, checks it, draws both rolls and edits a note.
// A browser compiles the library's code as it first runs, and optimizes what runs often
// while it runs: a page that warms its library up so, while it starts, opens its first
// song without waiting for that. Whatever goes wrong on the way ends it early.
void WarmUp(std::span<const std::uint8_t> song);

}  // namespace workbench
