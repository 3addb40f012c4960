#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "edit/line_edits.h"
#include "edit/songtest_timeline.h"
#include "songkit/edit.h"
#include "songkit/text.h"
#include "core/stream_tokens.h"
#include "text/text_vocabulary.h"
#include "text/token_line.h"

namespace songkit {
namespace {

constexpr std::int32_t kHighestNote = 127;

// The lengths a note event writes, with their codes, shortest first.
struct Writable {
  std::array<WritableLength, std::size(kDurationWords)> lengths{};
  std::array<std::int32_t, std::size(kDurationWords)> codes{};
  std::size_t count = 0;
};

constexpr Writable MakeWritable() {
  Writable writable;
  for (const DurationWord& word : kDurationWords) {
    const std::int32_t ticks = core::DurationTable[word.code].ticks;
    if (ticks <= 0) continue;
    std::size_t at = writable.count++;
    while (at > 0 && writable.lengths[at - 1].ticks > ticks) {
      writable.lengths[at] = writable.lengths[at - 1];
      writable.codes[at] = writable.codes[at - 1];
      --at;
    }
    writable.lengths[at] = WritableLength{ticks, word.word};
    writable.codes[at] = word.code;
  }
  return writable;
}

constexpr Writable kWritable = MakeWritable();

std::int32_t CodeOfLength(std::int32_t ticks) {
  for (std::size_t i = 0; i < kWritable.count; ++i) {
    if (kWritable.lengths[i].ticks == ticks) return kWritable.codes[i];
  }
  return -1;
}

// The fewest writable lengths that add up to `ticks`, longest first; none when no sum does.
std::vector<std::int32_t> ComposeLength(std::int32_t ticks) {
  std::vector<std::int32_t> parts;
  if (ticks <= 0) return parts;
  const std::int32_t longest = kWritable.lengths[kWritable.count - 1].ticks;
  // Every length of 12 ticks or more is a sum: longer ones start with the longest notes.
  while (ticks > 2 * longest) {
    parts.push_back(longest);
    ticks -= longest;
  }
  std::vector<std::int32_t> fewest(static_cast<std::size_t>(ticks) + 1, -1);
  std::vector<std::int32_t> last(static_cast<std::size_t>(ticks) + 1, 0);
  fewest[0] = 0;
  for (std::int32_t sum = 1; sum <= ticks; ++sum) {
    for (std::size_t i = 0; i < kWritable.count; ++i) {
      const std::int32_t part = kWritable.lengths[i].ticks;
      if (part > sum || fewest[static_cast<std::size_t>(sum - part)] < 0) continue;
      const std::int32_t count = fewest[static_cast<std::size_t>(sum - part)] + 1;
      if (fewest[static_cast<std::size_t>(sum)] < 0 || count <= fewest[static_cast<std::size_t>(sum)]) {
        fewest[static_cast<std::size_t>(sum)] = count;
        last[static_cast<std::size_t>(sum)] = part;
      }
    }
  }
  if (fewest[static_cast<std::size_t>(ticks)] < 0) return {};
  std::vector<std::int32_t> rest;
  for (std::int32_t sum = ticks; sum > 0; sum -= last[static_cast<std::size_t>(sum)]) {
    rest.push_back(last[static_cast<std::size_t>(sum)]);
  }
  std::sort(rest.rbegin(), rest.rend());
  parts.insert(parts.end(), rest.begin(), rest.end());
  return parts;
}

std::string NoteLineText(std::int32_t nibble, std::int32_t code, std::int32_t note, bool rest, bool tieBegin,
                         bool tieEnd, bool accent) {
  core::Token token{};
  token.kind = core::TokenKind::Note;
  token.length = 3;
  token.bytes[0] = static_cast<std::uint8_t>(nibble | (rest ? core::kRestBit : 0) | (tieBegin ? core::kTieBeginBit : 0) |
                                             (tieEnd ? core::kTieEndBit : 0));
  token.bytes[1] = static_cast<std::uint8_t>(code | (accent ? core::kAccentBit : 0));
  token.bytes[2] = static_cast<std::uint8_t>(note);
  token.note = core::DecodeNote(token.bytes[0], token.bytes[1], token.bytes[2]);
  return TokenLine(token);
}

std::string RestLineText(std::int32_t nibble, std::int32_t ticks) {
  return NoteLineText(nibble, CodeOfLength(ticks), 0, true, false, false, false);
}

std::string NoteName(std::int32_t key) {
  char name[core::kNoteNameSize];
  core::NoteName(name, sizeof name, key);
  return name;
}

// A call of the interpreter as the edit leaves it: a group of notes that waits
// `duration` ticks, played at `ticks`, whose lines go at `point`.
struct PlacedCall {
  std::int32_t duration = 0;
  std::vector<std::int32_t> ticks;
  std::int32_t terminatorLine = 0;  // an original call's group end, where its lines go unless `point` says
  std::optional<InsertPoint> point;
  std::vector<std::int32_t> takerLines;  // an original call's notes and rests that took a slot
  std::int32_t keptAtDuration = 0;       // takers left that last exactly `duration`
  std::optional<InsertPoint> addedRest;  // the rest the edit gave the group to set its time
  bool pieceAtDuration = false;          // a piece of a new note sets its time as well
};

// The line of each offset of a song's stream, for finding the lines of many notes.
struct LineIndex {
  std::int32_t first = 0;             // the offset of index 0
  std::vector<std::int32_t> lines;

  std::int32_t operator()(std::int32_t offset) const {
    const std::int64_t at = static_cast<std::int64_t>(offset) - first;
    return at >= 0 && at < static_cast<std::int64_t>(lines.size()) ? lines[static_cast<std::size_t>(at)] : kNoLine;
  }
};

LineIndex IndexLines(const SourceLines& places, std::size_t songSize) {
  LineIndex index;
  if (places.stream.empty()) return index;
  index.first = places.stream.front().offset;
  const std::size_t end = std::max<std::size_t>(songSize, static_cast<std::size_t>(places.stream.back().offset) + 1);
  index.lines.assign(end - static_cast<std::size_t>(index.first), kNoLine);
  for (std::size_t i = 0; i < places.stream.size(); ++i) {
    const std::size_t from = static_cast<std::size_t>(places.stream[i].offset - index.first);
    const std::size_t to = i + 1 < places.stream.size()
                               ? static_cast<std::size_t>(places.stream[i + 1].offset - index.first)
                               : index.lines.size();
    std::fill(index.lines.begin() + static_cast<std::ptrdiff_t>(from), index.lines.begin() + static_cast<std::ptrdiff_t>(to),
              places.stream[i].line);
  }
  return index;
}

struct Editor {
  const AssembleResult& song;
  const SongtestTimeline& timeline;
  LineIndex lineAt;
  TextLines text;
  LineEdits edits;
  std::vector<PlacedCall> calls;
  std::map<std::int32_t, std::size_t> callAt;  // the tick each pass of a call starts at
  std::vector<std::int32_t> callOfTaker;  // by line: the original call whose taker it is, or -1
  std::int32_t endTick = 0;
  std::optional<InsertPoint> endPoint;  // before the line that ends the stream, if it can grow
  std::string refusal;
};

core::Token TokenAt(std::span<const std::uint8_t> song, std::int32_t offset) {
  const std::uint8_t* cursor = song.data() + offset;
  return core::ReadToken(cursor, song.data() + song.size());
}

// The stream offset the line `line` writes, or -1.
std::int32_t OffsetOfLine(const SourceLines& lines, std::int32_t line) {
  const auto found = std::lower_bound(lines.stream.begin(), lines.stream.end(), line,
                                      [](const LinePlace& place, std::int32_t value) { return place.line < value; });
  return found != lines.stream.end() && found->line == line ? found->offset : -1;
}

bool Refuse(Editor& editor, std::string reason) {
  if (editor.refusal.empty()) editor.refusal = std::move(reason);
  return false;
}

std::string Where(const RollModel& roll, std::int32_t tick) {
  const BarBeat at = BarBeatOf(roll, tick);
  return "bar " + std::to_string(at.bar) + " beat " + std::to_string(at.beat);
}

void StartEditor(Editor& editor, std::string_view text) {
  editor.text = SplitTextLines(text);
  editor.callOfTaker.assign(editor.text.lines.size() + 2, -1);
  const SourceLines& lines = editor.song.lines;
  std::int32_t lastTick = -1;
  bool lastWaits = true;
  for (const TimelineCall& call : editor.timeline.calls) {
    PlacedCall placed;
    placed.duration = call.duration;
    placed.ticks = call.ticks;
    placed.terminatorLine = editor.lineAt(call.terminatorOffset);
    for (const std::int32_t taker : call.takers) {
      placed.takerLines.push_back(editor.lineAt(taker));
      if (static_cast<std::size_t>(placed.takerLines.back()) < editor.callOfTaker.size()) {
        editor.callOfTaker[static_cast<std::size_t>(placed.takerLines.back())] = static_cast<std::int32_t>(editor.calls.size());
      }
      placed.keptAtDuration += core::DurationTicks(TokenAt(editor.song.bytes, taker).note.durationCode) == call.duration;
    }
    for (const std::int32_t tick : call.ticks) {
      editor.callAt[tick] = editor.calls.size();
      if (tick > lastTick) lastTick = tick, lastWaits = call.duration > 0;
    }
    editor.calls.push_back(std::move(placed));
  }
  editor.endTick = editor.timeline.endTick;
  // A song whose last group ends with the song's end has no group end to put new groups after.
  if (lines.endLine > 0 && lastWaits) editor.endPoint = PointBefore(editor.edits, lines.endLine);
}

// Where the lines of a call's group go: made when first asked, as most calls get none.
InsertPoint PointOf(Editor& editor, PlacedCall& call) {
  if (!call.point) call.point = PointBefore(editor.edits, call.terminatorLine);
  return *call.point;
}

// A new call at the end of the song, before the line that ends the stream.
bool AddCallAtEnd(Editor& editor, std::int32_t duration, std::optional<std::int32_t> restNibble) {
  if (!editor.endPoint) {
    return Refuse(editor, "the song ends inside its last group of notes, so nothing can be added after it");
  }
  PlacedCall call;
  call.duration = duration;
  call.ticks.push_back(editor.endTick);
  call.point = Insert(editor.edits, *editor.endPoint, std::string(kGroupEndWord));
  if (restNibble) {
    call.addedRest = Insert(editor.edits, *call.point, RestLineText(*restNibble, duration));
    call.keptAtDuration = 1;
  }
  editor.callAt[editor.endTick] = editor.calls.size();
  editor.calls.push_back(std::move(call));
  editor.endTick += duration;
  return true;
}

// Splits the call that plays at `passTick` after `at` of its ticks: rests shorten its
// group and fill the rest of its time in groups of their own, on every pass.
bool SplitCall(Editor& editor, std::size_t index, std::int32_t at, std::int32_t nibble) {
  const std::int32_t duration = editor.calls[index].duration;
  const std::vector<std::int32_t> before = ComposeLength(at);
  const std::vector<std::int32_t> after = ComposeLength(duration - at);
  if (before.empty() || after.empty()) {
    return Refuse(editor, "a group of " + std::to_string(duration) + " ticks cannot be split after " +
                              std::to_string(at) + ": the format writes no rest that long");
  }
  std::vector<std::int32_t> parts = before;
  parts.insert(parts.end(), after.begin(), after.end());
  const InsertPoint end = PointOf(editor, editor.calls[index]);
  const std::vector<std::int32_t> passTicks = editor.calls[index].ticks;
  // A rest that set the group's whole time gives way to the rests of its parts.
  if (const std::optional<InsertPoint> rest = editor.calls[index].addedRest) {
    editor.edits.inserted[rest->line].erase(rest->before);
  }
  editor.calls[index].addedRest = Insert(editor.edits, end, RestLineText(nibble, parts[0]));
  editor.calls[index].point = Insert(editor.edits, end, std::string(kGroupEndWord));
  editor.calls[index].duration = parts[0];
  editor.calls[index].keptAtDuration = 1;
  std::int32_t offset = parts[0];
  for (std::size_t part = 1; part < parts.size(); ++part) {
    PlacedCall call;
    call.addedRest = Insert(editor.edits, end, RestLineText(nibble, parts[part]));
    call.duration = parts[part];
    call.point = part + 1 < parts.size() ? Insert(editor.edits, end, std::string(kGroupEndWord)) : end;
    call.keptAtDuration = 1;
    for (const std::int32_t tick : passTicks) {
      call.ticks.push_back(tick + offset);
      editor.callAt[tick + offset] = editor.calls.size();
    }
    offset += parts[part];
    editor.calls.push_back(std::move(call));
  }
  return true;
}

// Splits the call that holds `tick` inside its time, if one does, so that a call starts
// there; past the end, before the first call and in a call of no time nothing is split
// (AddNote says why such a note cannot go there).
bool SplitAt(Editor& editor, std::int32_t tick, std::int32_t nibble) {
  if (tick >= editor.endTick) return true;
  auto holder = editor.callAt.upper_bound(tick);
  if (holder == editor.callAt.begin()) return true;
  --holder;
  const std::size_t index = holder->second;
  const std::int32_t at = tick - holder->first;
  if (at == 0 || editor.calls[index].duration == 0 || at >= editor.calls[index].duration) return true;
  return SplitCall(editor, index, at, nibble);
}

// The call that starts at `tick`, splitting the one that holds it, or growing the song.
std::optional<std::size_t> CallStartingAt(Editor& editor, std::int32_t tick, std::int32_t nibble) {
  if (tick >= editor.endTick) {
    if (tick > editor.endTick) {
      for (const std::int32_t part : ComposeLength(tick - editor.endTick)) {
        if (!AddCallAtEnd(editor, part, nibble)) return std::nullopt;
      }
      if (editor.endTick != tick) {
        Refuse(editor, "the format writes no rest to reach tick " + std::to_string(tick));
        return std::nullopt;
      }
    }
    return std::nullopt;
  }
  auto holder = editor.callAt.upper_bound(tick);
  if (holder == editor.callAt.begin()) {
    Refuse(editor, "songtest plays nothing before its first group");
    return std::nullopt;
  }
  --holder;
  const std::size_t index = holder->second;
  if (holder->first == tick) return index;
  const std::int32_t at = tick - holder->first;
  if (editor.calls[index].duration == 0 || at >= editor.calls[index].duration) {
    Refuse(editor, "songtest plays no group at tick " + std::to_string(tick));
    return std::nullopt;
  }
  if (!SplitCall(editor, index, at, nibble)) return std::nullopt;
  return editor.callAt.at(tick);
}

// False, with the reason, when `note` has no place in the format.
bool CheckNoteToAdd(Editor& editor, const NoteToAdd& note) {
  if (note.track < 1 || note.track > core::kTrackCount) {
    return Refuse(editor, "songtest plays notes on tracks 1 to 15, not on track " + std::to_string(note.track));
  }
  const std::int32_t nibble = note.track - 1;
  const std::int32_t written = note.key - editor.timeline.tracks[static_cast<std::size_t>(nibble)].transpose;
  if (note.key < 0 || note.key > kHighestNote || written < 0 || written > kHighestNote) {
    return Refuse(editor, "track " + std::to_string(note.track) + " cannot play key " + std::to_string(note.key) +
                              ": its notes are written from 0 to 127, and it transposes them by " +
                              std::to_string(editor.timeline.tracks[static_cast<std::size_t>(nibble)].transpose));
  }
  if (note.start < 0) return Refuse(editor, "a note cannot start before the song does");
  if (note.length <= 0 || ComposeLength(note.length).empty()) {
    return Refuse(editor, "the format writes no note of " + std::to_string(note.length) + " ticks");
  }
  return true;
}

// Writes a note as tied pieces, one for each group it sounds through, so that both
// programs keep its time (songsim waits for a group's longest note).
bool AddNote(Editor& editor, const NoteToAdd& note, std::int32_t mark) {
  if (!CheckNoteToAdd(editor, note)) return false;
  const std::int32_t nibble = note.track - 1;
  const std::int32_t written = note.key - editor.timeline.tracks[static_cast<std::size_t>(nibble)].transpose;
  bool accent = false;
  if (note.likeLine > 0) {
    const std::int32_t offset = OffsetOfLine(editor.song.lines, note.likeLine);
    if (offset >= 0) accent = TokenAt(editor.song.bytes, offset).note.accent != 0;
  }

  struct Piece {
    std::size_t call;
    std::int32_t length;
  };
  std::vector<Piece> pieces;
  std::int32_t tick = note.start;
  std::int32_t left = note.length;
  while (left > 0) {
    std::optional<std::size_t> call = CallStartingAt(editor, tick, nibble);
    if (!call) {
      if (!editor.refusal.empty()) return false;
      // Past the end: groups of their own for the rest of the note.
      for (const std::int32_t part : ComposeLength(left)) {
        if (!AddCallAtEnd(editor, part, std::nullopt)) return false;
        pieces.push_back(Piece{editor.calls.size() - 1, part});
      }
      break;
    }
    if (editor.calls[*call].duration == 0) {
      return Refuse(editor, "the song ends inside the group at " + Where(editor.timeline.roll, tick));
    }
    if (editor.calls[*call].duration > left && !SplitCall(editor, *call, left, nibble)) return false;
    const std::int32_t length = editor.calls[*call].duration;
    pieces.push_back(Piece{*call, length});
    tick += length;
    left -= length;
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const bool tieBegin = i + 1 < pieces.size();
    const bool tieEnd = i > 0;
    const auto first = static_cast<std::uint8_t>(nibble | (tieBegin ? core::kTieBeginBit : 0) | (tieEnd ? core::kTieEndBit : 0));
    if (core::TokenKindOf(first) != core::TokenKind::Note) {
      return Refuse(editor, "track 1 takes no note of one group: its plain note byte is the group end");
    }
    PlacedCall& call = editor.calls[pieces[i].call];
    // A moved note's piece takes the place of a piece taken away from the same group.
    InsertPoint point = PointOf(editor, call);
    for (const std::int32_t line : call.takerLines) {
      if (editor.edits.removed.contains(line)) {
        point = PointBefore(editor.edits, line);
        break;
      }
    }
    call.pieceAtDuration = call.pieceAtDuration || pieces[i].length == call.duration;
    Insert(editor.edits, point,
           NoteLineText(nibble, CodeOfLength(pieces[i].length), written, false, tieBegin, tieEnd, accent && i == 0),
           i == 0 ? mark : -1);
    call.keptAtDuration += pieces[i].length == call.duration;
  }
  return true;
}

// A group whose notes that set its time were taken away keeps its time with a rest; a
// rest the edit gave a group is left out where a new note's piece sets its time.
void KeepGroupTimes(Editor& editor) {
  for (PlacedCall& call : editor.calls) {
    if (call.addedRest && call.pieceAtDuration) {
      editor.edits.inserted[call.addedRest->line].erase(call.addedRest->before);
      call.addedRest.reset();
    }
    if (call.keptAtDuration > 0 || call.duration <= 0) continue;
    for (const std::int32_t line : call.takerLines) {
      if (!editor.edits.removed.contains(line)) continue;
      const core::Token token = TokenAt(editor.song.bytes, OffsetOfLine(editor.song.lines, line));
      if (core::DurationTicks(token.note.durationCode) != call.duration) continue;
      editor.edits.removed.erase(line);
      editor.edits.replaced[line] =
          NoteLineText(token.note.trackNibble, token.note.durationCode, 0, true, false, false, false);
      call.keptAtDuration = 1;
      break;
    }
  }
}

// A note of the roll as the check compares it: its line, track, key and time; an open
// note (no end before the song's) by its start alone, since the song's end may move.
using NoteKey = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>;

NoteKey KeyOf(std::int32_t line, const RollNote& note, std::int32_t keyShift = 0) {
  return NoteKey{line, note.track, note.key + keyShift, note.start, note.open ? -1 : note.end};
}

std::string Describe(const RollModel& roll, const NoteKey& note) {
  const auto [line, track, key, start, end] = note;
  return NoteName(std::clamp(key, 0, kHighestNote)) + " on track " + std::to_string(track) + " at " +
         Where(roll, start) + " (line " + std::to_string(line) + ")";
}

}  // namespace

std::vector<NoteToAdd> NotesOfLines(const TextSong& song, std::span<const std::int32_t> lines) {
  std::vector<NoteToAdd> notes;
  const std::shared_ptr<const SongtestTimeline> timeline = TimelineOfText(song);
  if (!timeline) return notes;
  std::map<std::int32_t, const RollNote*> firstPass;
  // The stream bytes of each line asked, by where they start: a note belongs to the line
  // that holds its first byte. Asked of each note, this is quicker than the line of every note.
  std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> asked;  // start -> end, line
  const std::vector<LinePlace>& places = song.assembled.lines.stream;
  for (const std::int32_t line : lines) {
    firstPass.emplace(line, nullptr);
    const auto place = std::lower_bound(places.begin(), places.end(), line,
                                        [](const LinePlace& p, std::int32_t value) { return p.line < value; });
    if (place == places.end() || place->line != line) continue;
    const std::int32_t end = std::next(place) == places.end() ? std::numeric_limits<std::int32_t>::max() : std::next(place)->offset;
    asked.emplace(place->offset, std::pair{end, line});
  }
  for (const RollNote& note : timeline->roll.notes) {
    auto holder = asked.upper_bound(note.offset);
    if (holder == asked.begin()) continue;
    --holder;
    if (note.offset >= holder->second.first) continue;
    const auto found = firstPass.find(holder->second.second);
    if (found->second == nullptr || note.start < found->second->start) found->second = &note;
  }
  for (const std::int32_t line : lines) {
    const RollNote* note = firstPass[line];
    if (note != nullptr) notes.push_back(NoteToAdd{note->track, note->key, note->start, note->end - note->start, line});
  }
  return notes;
}

std::span<const WritableLength> WritableLengths() { return {kWritable.lengths.data(), kWritable.count}; }

TextSong ReadTextSong(std::string text, Timing timing) {
  TextSong song;
  song.text = std::move(text);
  song.assembled = Assemble(song.text);
  if (timing == Timing::Now) TimeTextSong(song);
  return song;
}

TextSong TextSongOfSong(std::span<const std::uint8_t> bytes, Timing timing) {
  TextSong song;
  song.assembled.bytes.assign(bytes.begin(), bytes.end());
  song.text = Disassemble(bytes, &song.assembled.lines);
  if (timing == Timing::Now) TimeTextSong(song);
  return song;
}

void TimeTextSong(TextSong& song) { song.timeline = TimelineOfText(song); }

TextSong ChangeTextSong(const TextSong& before, std::span<const LineChange> changes, Timing timing) {
  TextSong song;
  song.text = ChangeLines(before.text, changes);
  song.assembled = AssembleChangedText(song.text, before.assembled, changes);
  if (timing == Timing::Now) TimeTextSong(song);
  return song;
}

EditedText EditSongText(std::string_view text, const SongEdit& edit) {
  return EditTextSong(ReadTextSong(std::string(text)), edit);
}

EditedText EditTextSong(const TextSong& before, const SongEdit& edit) {
  EditedText result;
  const AssembleResult& song = before.assembled;
  const std::shared_ptr<const SongtestTimeline> timed = TimelineOfText(before);
  if (song.fault || !timed) {
    result.fault = SongFault{"the text has a fault at line " + std::to_string(song.fault ? song.fault->line : kNoLine) +
                             ": " + (song.fault ? song.fault->message : std::string())};
    return result;
  }
  const SongtestTimeline& timeline = *timed;
  Editor editor{song, timeline, IndexLines(song.lines, song.bytes.size()), {}, {}, {}, {}, {}, 0, std::nullopt, {}};
  StartEditor(editor, before.text);

  // The notes taken away: every piece of each chain, and how far each moved key shifts.
  std::set<std::int32_t> removedFirstLines;
  std::map<std::int32_t, const NoteChain*> removedChains;  // by first line
  for (const std::int32_t line : edit.removeLines) {
    const std::int32_t offset = OffsetOfLine(song.lines, line);
    const NoteChain* chain = offset >= 0 ? ChainAt(timeline, offset) : nullptr;
    if (chain == nullptr) {
      result.fault = SongFault{"line " + std::to_string(line) +
                       " holds no note that songtest plays (a tied note is named by its first line)"};
      return result;
    }
    removedFirstLines.insert(line);
    removedChains[line] = chain;
  }

  // The first pass of each note taken away, as the roll shows it.
  std::map<std::int32_t, const RollNote*> firstPass;
  for (const RollNote& note : timeline.roll.notes) {
    const std::int32_t line = editor.lineAt(note.offset);
    if (!removedFirstLines.contains(line)) continue;
    const RollNote*& first = firstPass[line];
    if (first == nullptr || note.start < first->start) first = &note;
  }

  // A note that only changes its key keeps its lines: their note names change.
  std::map<std::int32_t, std::int32_t> keyShifts;  // by first line
  bool keysOnly = !edit.add.empty() && edit.add.size() == removedFirstLines.size();
  for (const NoteToAdd& note : edit.add) {
    const auto pass = firstPass.find(note.likeLine);
    if (!keysOnly || pass == firstPass.end() || keyShifts.contains(note.likeLine) ||
        pass->second->track != note.track || pass->second->start != note.start ||
        pass->second->open || pass->second->end - pass->second->start != note.length) {
      keysOnly = false;
      break;
    }
    keyShifts[note.likeLine] = note.key - pass->second->key;
  }

  if (keysOnly) {
    for (const auto& [first, chain] : removedChains) {
      for (const std::int32_t piece : chain->pieces) {
        const std::int32_t line = editor.lineAt(piece);
        const core::Token token = TokenAt(song.bytes, piece);
        const std::int32_t written = token.note.note + keyShifts[first];
        if (written < 0 || written > kHighestNote) {
          result.fault = SongFault{"the note at line " + std::to_string(line) + " cannot move to note " +
                           std::to_string(written) + ": notes are written from C0 to G10"};
          return result;
        }
        // Only the note's name changes: the rest of the line, a comment too, stays.
        const std::string_view old = editor.text.lines[static_cast<std::size_t>(line - 1)];
        const std::size_t nameStart = old.find_first_not_of(" \t");
        const std::size_t nameEnd = old.find_first_of(" \t\r\n", nameStart);
        const std::string_view body = old.substr(0, old.find_last_not_of("\r\n") + 1);
        editor.edits.replaced[line] = std::string(old.substr(0, nameStart)) + NoteName(written) +
                                      std::string(body.substr(std::min(nameEnd, body.size())));
      }
    }
  } else {
    keyShifts.clear();
    for (const auto& [first, chain] : removedChains) {
      for (const std::int32_t piece : chain->pieces) {
        const std::int32_t line = editor.lineAt(piece);
        editor.edits.removed.insert(line);
        if (const std::int32_t call = editor.callOfTaker[static_cast<std::size_t>(line)]; call >= 0) {
          PlacedCall& holder = editor.calls[static_cast<std::size_t>(call)];
          holder.keptAtDuration -= core::DurationTicks(TokenAt(song.bytes, piece).note.durationCode) == holder.duration;
        }
      }
    }
    // Every call a new note starts or ends in is split first: a call split after a piece
    // of another new note went into it would leave that piece longer than its call.
    for (const NoteToAdd& note : edit.add) {
      if (!CheckNoteToAdd(editor, note)) {
        result.fault = SongFault{editor.refusal};
        return result;
      }
      for (const std::int32_t tick : {note.start, note.start + note.length}) {
        if (!SplitAt(editor, tick, note.track - 1)) {
          result.fault = SongFault{editor.refusal};
          return result;
        }
      }
    }
    for (std::size_t i = 0; i < edit.add.size(); ++i) {
      if (!AddNote(editor, edit.add[i], static_cast<std::int32_t>(i))) {
        result.fault = SongFault{editor.refusal};
        return result;
      }
    }
    KeepGroupTimes(editor);
  }

  RenderedText rendered = RenderEdits(editor.text, editor.edits);
  TextSong changed;
  changed.text = std::move(rendered.text);
  changed.assembled = AssembleChangedText(changed.text, song, rendered.changes);
  const AssembleResult& edited = changed.assembled;
  if (edited.fault) {
    result.fault = SongFault{"the edit would write a text with a fault at line " + std::to_string(edited.fault->line) +
                             ": " + edited.fault->message};
    return result;
  }
  changed.timeline = std::make_shared<const SongtestTimeline>(TimelineOfSongtest(edited.bytes));
  const SongtestTimeline& after = *changed.timeline;
  const LineIndex newLineAt = IndexLines(edited.lines, edited.bytes.size());

  // Every other note where it was; a note whose key changed, with its new key.
  std::vector<NoteKey> expected;
  for (const RollNote& note : timeline.roll.notes) {
    const std::int32_t line = editor.lineAt(note.offset);
    const auto shift = keyShifts.find(line);
    if (removedFirstLines.contains(line) && shift == keyShifts.end()) continue;
    expected.push_back(KeyOf(rendered.newLineOfOld[static_cast<std::size_t>(line)], note,
                             shift == keyShifts.end() ? 0 : shift->second));
  }
  std::map<std::int32_t, std::size_t> addedByLine;
  for (std::size_t i = 0; i < edit.add.size() && keyShifts.empty(); ++i) {
    addedByLine[rendered.newLineOfMark.at(static_cast<std::int32_t>(i))] = i;
  }
  std::vector<NoteKey> played;
  std::vector<std::vector<const RollNote*>> addedPlayed(edit.add.size());
  for (const RollNote& note : after.roll.notes) {
    const std::int32_t line = newLineAt(note.offset);
    if (const auto added = addedByLine.find(line); added != addedByLine.end()) {
      addedPlayed[added->second].push_back(&note);
    } else {
      played.push_back(KeyOf(line, note));
    }
  }
  // The other notes come in the order they play, which an edit seldom changes: only when
  // the two lists differ as they stand are they compared as sets.
  const bool same = expected == played;
  if (!same) {
    std::sort(expected.begin(), expected.end());
    std::sort(played.begin(), played.end());
  }
  if (!same && expected != played) {
    std::vector<NoteKey> moved;
    std::set_difference(expected.begin(), expected.end(), played.begin(), played.end(), std::back_inserter(moved));
    if (!moved.empty()) {
      auto [line, track, key, start, end] = moved.front();
      for (std::size_t old = 1; old < rendered.newLineOfOld.size(); ++old) {
        if (rendered.newLineOfOld[old] == line) line = static_cast<std::int32_t>(old);
      }
      result.fault = SongFault{"the format cannot write this without moving " +
                       Describe(timeline.roll, NoteKey{line, track, key, start, end})};
    } else {
      std::vector<NoteKey> extra;
      std::set_difference(played.begin(), played.end(), expected.begin(), expected.end(), std::back_inserter(extra));
      result.fault = SongFault{"the format cannot write this without adding " + Describe(after.roll, extra.front())};
    }
    return result;
  }
  for (std::size_t i = 0; i < edit.add.size() && keyShifts.empty(); ++i) {
    const NoteToAdd& note = edit.add[i];
    const std::vector<const RollNote*>& passes = addedPlayed[i];
    const bool asked = std::any_of(passes.begin(), passes.end(), [&](const RollNote* p) { return p->start == note.start; });
    const bool alike = std::all_of(passes.begin(), passes.end(), [&](const RollNote* p) {
      return p->track == note.track && p->key == note.key && !p->open && p->end - p->start == note.length;
    });
    if (!asked || !alike) {
      result.fault = SongFault{"songtest would not play the new " + NoteName(std::clamp(note.key, 0, kHighestNote)) +
                       " on track " + std::to_string(note.track) + " as asked at " + Where(timeline.roll, note.start) +
                       ": another note there shares its key and channel, or every slot is taken"};
      return result;
    }
  }

  result.song = std::move(changed);
  result.changes = std::move(rendered.changes);
  if (keyShifts.empty()) {
    for (std::size_t i = 0; i < edit.add.size(); ++i) {
      result.noteLines.push_back(rendered.newLineOfMark.at(static_cast<std::int32_t>(i)));
    }
  } else {
    for (const NoteToAdd& note : edit.add) {
      result.noteLines.push_back(rendered.newLineOfOld[static_cast<std::size_t>(note.likeLine)]);
    }
  }
  return result;
}

}  // namespace songkit
