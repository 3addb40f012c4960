/*
 * Turns the result of an import into the lines a user reads: counts, and warnings that gather
 * neighbouring notes or events into stretches, so a crowded passage gets one line instead of one
 * per note. Notes are grouped by why they were left out, events by their text. Both are collected
 * with their starting tick, because they are found kind by kind, and ImportWarnings sorts them
 * into song order at the end. Warnings about whole channels stay out of that sort and come first.
 */
#include "import/import_report.h"

#include <algorithm>

namespace songkit {
namespace {

std::string Notes(std::int64_t count) { return std::to_string(count) + (count == 1 ? " note" : " notes"); }

// Only the Grid reason uses the grid; a kind without words of its own gets the bare "left out".
std::string Reason(LeftOut kind, std::int32_t grid) {
  switch (kind) {
    case LeftOut::TooLate:
      return "left out: they end after tick " + std::to_string(kLongestImportedSong) + ", past the longest song";
    case LeftOut::Grid:
      return "left out: at grid " + std::to_string(grid) +
             " they start or end where no sum of the song's note lengths reaches from the place before";
    case LeftOut::Slots:
      return "left out: more notes and rests would sound at once than the " + std::to_string(kSongSlots) +
             " slots hold";
    default: return "left out";
  }
}

// Notes of one kind, in stretches: a stretch goes on while each next note starts at
// most one bar after the bar of the one before.
struct Placed {
  std::int64_t tick;
  std::string text;
};

// Sorts the starts of the notes of this kind and cuts them where the gap in bars is too wide. Each
// start is compared with the one before it, not with the first, so a stretch can run on through
// the song: starts in bars 3, 4, 5 and 7 give one stretch from 3 to 5 and another for 7.
void NoteStretches(const BuiltSong& song, const SongTimeline& timeline, LeftOut kind, std::int32_t grid,
                   std::vector<Placed>& warnings) {
  std::vector<std::int64_t> starts;
  for (const SongNote& note : song.notes) {
    if (note.leftOut == kind) starts.push_back(note.rule.start);
  }
  std::sort(starts.begin(), starts.end());
  // The last index is inclusive, so a lone note counts as 1; with no starts nothing is added.
  for (std::size_t first = 0; first < starts.size();) {
    std::size_t last = first;
    while (last + 1 < starts.size() &&
           BarBeatOf(timeline, starts[last + 1]).bar <= BarBeatOf(timeline, starts[last]).bar + 1) {
      ++last;
    }
    warnings.push_back(Placed{starts[first], "warning: " + StretchName(timeline, starts[first], starts[last]) + ": " +
                                                 Notes(static_cast<std::int64_t>(last - first + 1)) + " " +
                                                 Reason(kind, grid)});
    first = last + 1;
  }
}

// Events of one text in stretches, as for notes.
void EventStretches(const SongTimeline& timeline, std::vector<TimelineWarning> events, std::vector<Placed>& warnings) {
  // Equal texts must lie side by side with rising ticks, as the loop below looks only at the next
  // event.
  std::stable_sort(events.begin(), events.end(), [](const TimelineWarning& a, const TimelineWarning& b) {
    return a.text != b.text ? a.text < b.text : a.tick < b.tick;
  });
  for (std::size_t first = 0; first < events.size();) {
    std::size_t last = first;
    while (last + 1 < events.size() && events[last + 1].text == events[first].text &&
           BarBeatOf(timeline, events[last + 1].tick).bar <= BarBeatOf(timeline, events[last].tick).bar + 1) {
      ++last;
    }
    const std::size_t count = last - first + 1;
    warnings.push_back(Placed{events[first].tick, "warning: " + StretchName(timeline, events[first].tick, events[last].tick) +
                                                      ": " + events[first].text +
                                                      (count > 1 ? " (" + std::to_string(count) + " times)" : "")});
    first = last + 1;
  }
}

}  // namespace

ImportCounts CountNotes(const BuiltSong& song) {
  ImportCounts counts;
  counts.notesIn = static_cast<std::int64_t>(song.notes.size());
  for (const SongNote& note : song.notes) {
    if (note.leftOut == LeftOut::No) ++counts.imported;
  }
  // Taken by subtraction, so imported and left out add up to the notes read whatever the reasons
  // were.
  counts.leftOut = counts.notesIn - counts.imported;
  counts.tracks = static_cast<std::int32_t>(song.tracks.size());
  return counts;
}

std::vector<std::string> ImportWarnings(const BuiltSong& song, const SongTimeline& timeline, ImportTarget target,
                                        std::int32_t grid) {
  std::vector<std::string> warnings;
  for (const LeftOutChannel& channel : song.leftOutChannels) {
    // -1 means no note of the channel has been met yet. The first note met gives the start, which
    // relies on the notes being in order of start.
    std::int64_t first = -1;
    std::int64_t last = 0;
    for (const SongNote& note : song.notes) {
      if (note.rule.channel != channel.channel) continue;
      if (first < 0) first = note.rule.start;
      last = std::max<std::int64_t>(last, note.rule.start);
    }
    warnings.push_back("warning: " + StretchName(timeline, first, last) + ": channel " +
                       std::to_string(channel.channel) + " left out (" + Notes(channel.noteCount) + "): --for " +
                       std::string(TargetName(target)) + " holds " + std::to_string(ChannelCapacity(target)) +
                       " channels, and those with the fewest notes go");
  }
  // The channels first, then everything else in the order of the song.
  std::vector<Placed> placed;
  for (const LeftOut kind : {LeftOut::TooLate, LeftOut::Grid, LeftOut::Slots}) {
    NoteStretches(song, timeline, kind, grid, placed);
  }
  // A copy, as the moved controls are added to it and grouped together with the timeline's own
  // warnings.
  std::vector<TimelineWarning> events = timeline.warnings;
  for (const std::int64_t tick : song.movedControls) {
    events.push_back(TimelineWarning{tick, "a bar or control token moved to the next place the grid reaches"});
  }
  EventStretches(timeline, std::move(events), placed);
  for (std::size_t i = 0; i < song.tracks.size(); ++i) {
    const SongTrack& track = song.tracks[i];
    if (track.program != kUnwritableProgram) continue;
    const auto first = std::find_if(song.notes.begin(), song.notes.end(), [&](const SongNote& note) {
      return note.songTrack == static_cast<std::int32_t>(i);
    });
    // A track without notes has no place of its own, so its warning goes to tick 0.
    const std::int64_t tick = first == song.notes.end() ? 0 : first->rule.start;
    placed.push_back(Placed{tick, "warning: " + PlaceName(timeline, tick) + ": channel " + std::to_string(track.channel) +
                                      " plays program 127, patch -128 in the song: songtest sends it, but 'sngtool "
                                      "midi' leaves its program change out"});
  }
  // Stable, so warnings at one tick keep the order they were added in: left-out notes, events,
  // then programs.
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.tick < b.tick; });
  for (Placed& warning : placed) warnings.push_back(std::move(warning.text));
  return warnings;
}

std::string SummaryLine(const ImportCounts& counts) {
  return "imported " + std::to_string(counts.imported) + " notes on " + std::to_string(counts.tracks) + " tracks, " +
         std::to_string(counts.leftOut) + " left out";
}

}  // namespace songkit
