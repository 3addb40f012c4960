#include "workbench.h"

#include <sstream>
#include <utility>

#include "songkit/check.h"
#include "songkit/messages.h"
#include "songkit/roll.h"
#include "songkit/trace.h"

namespace workbench {

std::string NamedFault(const std::string& name, const songkit::SongFault& fault) {
  return songkit::FaultMessage(fault, songkit::EscapeForMessage(name));
}

namespace {

Opened Refused(const std::string& name, const songkit::SongFault& fault) {
  Opened opened;
  opened.line = fault.line;
  opened.message = NamedFault(name, fault);
  return opened;
}

// The text held now, when it gives a song, is the song held; its problems are found when asked.
Opened Take(Held& held) {
  const bool fromSongFile = held.kind == songkit::InputKind::Song;
  held.check.reset();
  if (held.text.assembled.fault) return Refused(held.name, *held.text.assembled.fault);
  held.lastGood = held.text;
  held.lastGoodAsOpened = fromSongFile;
  held.hasSong = true;
  ++held.songVersion;
  Opened opened;
  opened.ok = true;
  return opened;
}

}  // namespace

Opened Open(Held& held, std::string name, std::vector<std::uint8_t> bytes, songkit::InputKind kind) {
  if (const std::size_t limit = songkit::LargestFile(kind); bytes.size() > limit) {
    return Refused(name, songkit::LargerThanLimit(limit));
  }
  Held fresh;
  fresh.name = std::move(name);
  fresh.kind = kind;
  // How songtest plays it is worked out when the roll is asked: the page takes the text meanwhile.
  if (kind == songkit::InputKind::Song) {
    fresh.text = songkit::TextSongOfSong(bytes, songkit::Timing::Later);
    fresh.input = std::move(bytes);
  } else {
    fresh.text = songkit::ReadTextSong(std::string(bytes.begin(), bytes.end()), songkit::Timing::Later);
  }
  Opened opened = Take(fresh);
  opened.text = fresh.text.text;
  // A text that cannot be read at all opens nothing; one with a fault opens at its fault.
  if (opened.ok || opened.line > 0) {
    fresh.songVersion = held.songVersion + 1;
    held = std::move(fresh);
  }
  return opened;
}

Opened Retype(Held& held, std::string text) {
  if (const std::size_t limit = songkit::LargestFile(songkit::InputKind::Text); text.size() > limit) {
    return Refused(held.name, songkit::LargerThanLimit(limit));
  }
  held.kind = songkit::InputKind::Text;
  held.input.clear();
  held.text = songkit::ReadTextSong(std::move(text), songkit::Timing::Later);
  return Take(held);
}

Opened ChangeText(Held& held, const std::vector<songkit::LineChange>& changes) {
  // How songtest plays it is worked out with its check (CheckOf), in one run of songtest.
  songkit::TextSong changed = songkit::ChangeTextSong(held.text, changes, songkit::Timing::Later);
  if (const std::size_t limit = songkit::LargestFile(songkit::InputKind::Text); changed.text.size() > limit) {
    return Refused(held.name, songkit::LargerThanLimit(limit));
  }
  held.kind = songkit::InputKind::Text;
  held.input.clear();
  held.text = std::move(changed);
  return Take(held);
}

void TimeHeld(Held& held) {
  songkit::TimeTextSong(held.lastGood);
  // A text without a fault is the last good one.
  if (!held.text.assembled.fault) held.text.timeline = held.lastGood.timeline;
}

Edited EditNotes(Held& held, const songkit::SongEdit& edit) {
  Edited edited;
  TimeHeld(held);
  songkit::EditedText written = songkit::EditTextSong(held.text, edit);
  if (written.fault) {
    edited.refusal = std::move(written.fault->message);
    return edited;
  }
  held.kind = songkit::InputKind::Text;
  held.input.clear();
  held.text = std::move(written.song);
  Take(held);
  edited.ok = true;
  edited.changes = std::move(written.changes);
  edited.noteLines = std::move(written.noteLines);
  return edited;
}

namespace {

// The check of both programs, which works out how songtest plays the song held as well
// when that is still to be done.
const songkit::SongCheck& CheckOf(Held& held) {
  if (!held.check) {
    held.check = songkit::CheckTextSong(held.text, songkit::CheckProgram::Both, held.kind == songkit::InputKind::Song);
    if (!held.text.assembled.fault) held.lastGood.timeline = held.text.timeline;
  }
  return *held.check;
}

}  // namespace

std::string ProblemsJson(Held& held) {
  std::ostringstream out;
  songkit::ProblemCounts counts;
  songkit::WriteJsonProblems(out, songkit::EscapeForMessage(held.name), CheckOf(held), &counts);
  return out.str();
}

namespace {

std::size_t RollIndex(songkit::SongProgram program) { return program == songkit::SongProgram::Songtest ? 0 : 1; }

bool SameLayout(const songkit::RollLayout& a, const songkit::RollLayout& b) {
  return a.firstBar == b.firstBar && a.lastBar == b.lastBar && a.quarterWidth == b.quarterWidth &&
         a.keyHeight == b.keyHeight && a.noteTitles == b.noteTitles;
}

}  // namespace

RollView ViewRoll(Held& held, songkit::SongProgram program, const songkit::RollLayout& layout,
                  std::uint64_t shownVersion) {
  RollView view;
  if (!held.hasSong) return view;
  ShownRoll& roll = held.rolls[RollIndex(program)];
  const ShownRoll previous = roll;
  const bool sameLayout = previous.scene && SameLayout(previous.layout, layout);
  if (!sameLayout || previous.songVersion != held.songVersion) {
    // The problems the program meets in the song held (a text with a fault keeps the last
    // good song): those of the check of both when it is made, else its own, which is
    // quicker, and works out how songtest plays the song in the same run.
    const songkit::CheckProgram target =
        program == songkit::SongProgram::Songtest ? songkit::CheckProgram::Songtest : songkit::CheckProgram::Songsim;
    const songkit::SongCheck check = !held.text.assembled.fault && held.check
                                         ? *held.check
                                         : songkit::CheckTextSong(held.lastGood, target);
    TimeHeld(held);
    const songkit::SceneDrawing drawing = songkit::DrawScene(held.lastGood, check, program, layout);
    if (!drawing.scene) return view;
    roll = ShownRoll{drawing.scene, held.songVersion, layout};
  }
  view.drawn = true;
  view.version = roll.songVersion;
  view.noteLines = songkit::SceneNoteLines(*roll.scene);
  const bool shown = shownVersion != 0 && shownVersion == previous.songVersion;
  if (shown && sameLayout && previous.scene == roll.scene) {
    view.whole = false;  // the page shows it already
  } else if (shown && sameLayout) {
    view.update = songkit::UpdateScene(*previous.scene, *roll.scene);
    view.whole = view.update.whole;
  }
  if (view.whole) {
    view.svg = songkit::SceneSvg(*roll.scene);
    view.runSpans = songkit::SceneRunSpans(*roll.scene);
  }
  return view;
}

std::string NoteTitle(const Held& held, songkit::SongProgram program, std::int32_t index) {
  const ShownRoll& roll = held.rolls[RollIndex(program)];
  return roll.scene ? songkit::SceneNoteTitle(*roll.scene, index) : std::string();
}

std::string DrawPicture(const Held& held, songkit::SongProgram program) {
  if (!held.hasSong) return {};
  // A song file as opened has no text of its own, and its picture no lines, as `sngtool roll` draws it.
  const bool asOpened = held.lastGoodAsOpened;
  return songkit::DrawRoll(held.lastGood.assembled.bytes, program, songkit::RollLayout{},
                           asOpened ? nullptr : &held.lastGood.assembled.lines)
      .svg;
}

Trace TraceHeld(const Held& held, songkit::SongProgram program) {
  Trace trace;
  const songkit::TraceRun run =
      songkit::TraceSongToText(held.lastGood.assembled.bytes, program, std::nullopt, &trace.bytes);
  trace.standardError = run.standardError;
  trace.exitStatus = run.exitStatus;
  return trace;
}

std::string SizeRefusal(const std::string& name, double size) {
  const std::size_t limit = songkit::LargestFileNamed(name);
  if (!(size > static_cast<double>(limit))) return {};
  return songkit::LargerThanMessage(songkit::EscapeForMessage(name), limit);
}

std::string SongNameOfImport(std::string_view name) { return songkit::TitleOfFileName(name) + ".sng"; }

songkit::MidiImport ImportFile(const std::string& name, std::span<const std::uint8_t> midi,
                               std::optional<songkit::ImportTarget> target, std::int32_t grid) {
  songkit::MidiImport imported;
  if (const std::size_t limit = songkit::LargestFile(songkit::FileKind::Midi); midi.size() > limit) {
    imported.fault = songkit::LargerThanLimit(limit);
    return imported;
  }
  songkit::ImportSettings settings;
  settings.target = target;
  settings.grid = grid;
  settings.fileTitle = songkit::TitleOfFileName(name);
  return songkit::ImportMidi(midi, settings);
}

void WarmUp(std::span<const std::uint8_t> song) {
  songkit::RollLayout layout;
  layout.noteTitles = false;  // as the page draws its rolls
  const songkit::MidiExport exported = songkit::ExportMidi(song);
  if (exported.fault) return;
  const songkit::MidiImport imported = ImportFile("warm-up.mid", exported.file, std::nullopt, songkit::kDefaultGrid);
  if (imported.fault) return;
  Held held;
  if (!Open(held, "warm-up.sng", imported.song, songkit::InputKind::Song).ok) return;
  ProblemsJson(held);
  const RollView view = ViewRoll(held, songkit::SongProgram::Songtest, layout, 0);
  ViewRoll(held, songkit::SongProgram::Songsim, layout, 0);
  if (view.noteLines.empty()) return;
  // The first note a semitone up, as the roll moves it, and its roll brought up to date.
  const std::int32_t line = view.noteLines.front();
  songkit::SongEdit edit{{line}, songkit::NotesOfLines(held.text, std::vector<std::int32_t>{line})};
  for (songkit::NoteToAdd& note : edit.add) ++note.key;
  if (EditNotes(held, edit).ok) ViewRoll(held, songkit::SongProgram::Songtest, layout, view.version);
}

}  // namespace workbench
