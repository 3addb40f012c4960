/*
 * Plays a built song through songtest and songsim and compares what they did with what the song
 * means, stopping at the first difference found. Observers note the first thing that goes wrong
 * during a run, and the notes and program changes are compared once it is over. The songtest check
 * compares start, channel, key and end of each note; the songsim check compares stream offset, key
 * and track, and that each note is ended. Stream offsets and group numbers are turned back into
 * ticks through the song's groups, so a fault can name a place in the song.
 */
#include "import/import_verification.h"

#include <algorithm>
#include <compare>
#include <vector>

#include "play/songsim_performance.h"
#include "play/songtest_performance.h"

namespace songkit {
namespace {

// The tick of the group that holds the offset: the last group starting at or before it. With
// groups at offsets 10 and 20, offset 19 gives the first group's tick, offset 20 the second's, and
// offset 5 gives 0. The groups must be in order of offset.
std::int64_t TickOfOffset(const BuiltSong& song, std::int32_t offset) {
  const auto after = std::upper_bound(song.groups.begin(), song.groups.end(), offset,
                                      [](std::int32_t o, const SongGroup& group) { return o < group.streamOffset; });
  return after == song.groups.begin() ? 0 : (after - 1)->tick;
}

SongVerification Fault(std::int64_t tick, std::string problem) { return SongVerification{false, tick, std::move(problem)}; }

// A negative end stands for a note without an end of its own and is written as "the end".
std::string NoteText(std::int32_t channel, std::int32_t key, std::int64_t start, std::int64_t end) {
  return "channel " + std::to_string(channel) + " key " + std::to_string(key) + " from tick " + std::to_string(start) +
         " to " + (end < 0 ? std::string("the end") : std::to_string(end));
}

struct SongtestWatch {
  const BuiltSong* song;
  std::int32_t badOffset = -1;
  // Means something only once badOffset is 0 or more.
  songtest::NoteOutcome badOutcome{};
};

// Keeps only the first bad token, as later ones may merely follow from it. Continuing a free slot
// counts as bad here, although songtest goes on playing.
void WatchNoteToken(void* user, const songtest::NoteToken& token) {
  auto& watch = *static_cast<SongtestWatch*>(user);
  const bool good = token.outcome == songtest::NoteOutcome::Started || token.outcome == songtest::NoteOutcome::ContinuedInUse;
  if (!good && watch.badOffset < 0) {
    watch.badOffset = token.streamOffset;
    watch.badOutcome = token.outcome;
  }
}

std::string OutcomeText(songtest::NoteOutcome outcome) {
  switch (outcome) {
    case songtest::NoteOutcome::ContinuedFreeSlot: return "a tied note continues a free slot";
    case songtest::NoteOutcome::ContinuedNothing: return "a tied note finds nothing to continue";
    case songtest::NoteOutcome::NoSlot: return "a note finds all 16 slots in use (ERROR)";
    case songtest::NoteOutcome::NoTrack: return "a note selects no track";
    default: return "a note goes wrong";
  }
}

SongVerification VerifySongtest(const BuiltSong& song) {
  SongtestWatch watch{&song};
  songtest::InterpreterObserver watcher;
  watcher.user = &watch;
  watcher.noteToken = WatchNoteToken;
  const SongtestPerformance played = PerformSongtest(song.bytes, &watcher);
  if (!played.loaded) return Fault(0, "songtest could not load the song");
  // Looked at before the notes are compared, so the fault names the token itself and not just a
  // note that differs because of it.
  if (watch.badOffset >= 0) {
    return Fault(TickOfOffset(song, watch.badOffset),
                 "songtest: " + OutcomeText(watch.badOutcome) + " at offset " + std::to_string(watch.badOffset));
  }
  if (played.tooLong || played.dataEndedEarly) return Fault(song.end, "songtest does not play the song to its end");

  // Compared as start, channel, key, end. The song's notes are in that order already
  // (by start, channel and key, one at a time per channel and key); what songtest
  // plays is sorted into it. Small, as a long song has many.
  struct Key {
    std::int32_t start;
    std::uint8_t channel;
    std::uint8_t key;
    std::int32_t end;
    // Compares the fields in the order they are declared, so that order must stay the order of the
    // song's notes.
    auto operator<=>(const Key&) const = default;
  };
  std::vector<Key> heard;
  heard.reserve(played.notes.size());
  for (const PlayedNote& note : played.notes) heard.push_back(Key{note.start, note.channel, note.key, note.end});
  std::sort(heard.begin(), heard.end());
  std::size_t next = 0;  // the next note of `heard`
  // Walks both sorted lists together. A heard note that sorts before the meant one is extra;
  // otherwise the meant one is missing. A note meant to end at 48 but heard until 24 is reported
  // as extra, one heard until 96 as not played.
  for (const SongNote& note : song.notes) {
    if (note.leftOut != LeftOut::No) continue;
    const Key meant{note.rule.start, note.rule.channel, note.rule.key, note.rule.end};
    if (next < heard.size() && heard[next] == meant) {
      ++next;
      continue;
    }
    if (next < heard.size() && heard[next] < meant) {
      const auto& [start, channel, key, end] = heard[next];
      return Fault(start, "songtest plays " + NoteText(channel, key, start, end) + ", which the song does not mean");
    }
    return Fault(meant.start, "songtest does not play " + NoteText(meant.channel, meant.key, meant.start, meant.end));
  }
  // Whatever is left after the last meant note is extra too.
  if (next < heard.size()) {
    const auto& [start, channel, key, end] = heard[next];
    return Fault(start, "songtest plays " + NoteText(channel, key, start, end) + ", which the song does not mean");
  }

  // Each change must name a channel of the song and carry that track's program, so a change on an
  // unknown channel is a fault.
  for (const PlayedProgramChange& change : played.programChanges) {
    const auto track = std::find_if(song.tracks.begin(), song.tracks.end(),
                                    [&](const SongTrack& t) { return t.channel == change.channel; });
    if (track == song.tracks.end() || track->program != change.program) {
      return Fault(TickOfOffset(song, change.streamOffset),
                   "songtest sets channel " + std::to_string(change.channel) + " to program " +
                       std::to_string(change.program) + ", which the song does not mean");
    }
  }
  // The loop above has already checked the program numbers, so here it is enough that the channel
  // was set at all. Tracks without imported notes need no change, and the unwritable program is
  // exempt.
  for (std::size_t i = 0; i < song.tracks.size(); ++i) {
    const SongTrack& track = song.tracks[i];
    const auto firstNote = std::find_if(song.notes.begin(), song.notes.end(), [&](const SongNote& note) {
      return note.leftOut == LeftOut::No && note.songTrack == static_cast<std::int32_t>(i);
    });
    if (firstNote == song.notes.end() || track.program == kUnwritableProgram) continue;
    const bool set = std::any_of(played.programChanges.begin(), played.programChanges.end(),
                                 [&](const PlayedProgramChange& change) { return change.channel == track.channel; });
    if (!set) {
      return Fault(firstNote->rule.start, "songtest never sets channel " + std::to_string(track.channel) +
                                              " to program " + std::to_string(track.program));
    }
  }
  return {};
}

// faultGroup is the index of the group being played at the first error, or -1 while there is none.
struct SongsimWatch {
  std::int32_t groupsStarted = 0;
  std::int32_t faultGroup = -1;
};

SongVerification VerifySongsim(const BuiltSong& song) {
  SongsimWatch watch;
  songsim::SimulatorObserver watcher{};
  watcher.user = &watch;
  watcher.groupStarted = [](void* user, const core::SEVENT&) { ++static_cast<SongsimWatch*>(user)->groupsStarted; };
  watcher.errorReported = [](void* user, std::int32_t, const core::SEVENT*, std::int32_t) {
    auto& w = *static_cast<SongsimWatch*>(user);
    // The count is one ahead of the index: an error after the third start belongs to group 2. An
    // error before any group has started is put on group 0.
    if (w.faultGroup < 0) w.faultGroup = std::max(w.groupsStarted - 1, 0);
  };
  const SongsimPerformance played = PerformSongsim(song.bytes, &watcher);
  // An index outside the groups gives the song's end; -1 does as well, since it becomes a huge
  // unsigned number.
  const auto groupTick = [&](std::int32_t group) {
    return static_cast<std::size_t>(group) < song.groups.size() ? song.groups[static_cast<std::size_t>(group)].tick : song.end;
  };
  if (!played.run.loaded) return Fault(0, "songsim could not load the song");
  if (played.run.errorCount != 0) {
    return Fault(groupTick(watch.faultGroup), "songsim reports " + std::to_string(played.run.errorCount) + " errors");
  }
  std::vector<const SongNote*> meant;
  for (const SongNote& note : song.notes) {
    if (note.leftOut == LeftOut::No) meant.push_back(&note);
  }
  // The notes are matched by position below, so the meant ones are put in stream order, which the
  // played ones are expected to have.
  std::sort(meant.begin(), meant.end(), [](const SongNote* a, const SongNote* b) { return a->streamOffset < b->streamOffset; });
  // Runs to the end of the longer list, so a missing or an extra note at the end is found. Each
  // list's length is checked before it is read at that index.
  for (std::size_t i = 0; i < std::max(meant.size(), played.notes.size()); ++i) {
    if (i >= played.notes.size()) {
      return Fault(meant[i]->rule.start, "songsim never starts " + NoteText(meant[i]->rule.channel, meant[i]->rule.key,
                                                                            meant[i]->rule.start, meant[i]->rule.end));
    }
    const SimulatedNote& note = played.notes[i];
    const std::int64_t tick = TickOfOffset(song, note.streamOffset);
    if (i >= meant.size()) return Fault(tick, "songsim starts a note the song does not mean, at offset " + std::to_string(note.streamOffset));
    const SongNote& want = *meant[i];
    // songsim counts tracks from 0, so a note with nibble 5 is expected on track 4.
    const std::int32_t songsimTrack = song.tracks[static_cast<std::size_t>(want.songTrack)].nibble - 1;
    if (note.streamOffset != want.streamOffset || note.key != want.rule.key || note.track != songsimTrack) {
      return Fault(want.rule.start, "songsim starts key " + std::to_string(note.key) + " on track " +
                                        std::to_string(note.track) + " at offset " + std::to_string(note.streamOffset) +
                                        " where the song means " +
                                        NoteText(want.rule.channel, want.rule.key, want.rule.start, want.rule.end));
    }
    if (note.end == kNotReleased) return Fault(want.rule.start, "songsim never ends " + NoteText(want.rule.channel, want.rule.key, want.rule.start, want.rule.end));
  }
  // Checked last, so that a fault in a single note, which has a more exact place, is reported
  // first.
  if (played.run.outcome.exitStatus != 0 || played.run.noteOnOff != 0) {
    return Fault(song.end, "songsim ends with status " + std::to_string(played.run.outcome.exitStatus) +
                               " and NoteOnOff = " + std::to_string(played.run.noteOnOff));
  }
  return {};
}

}  // namespace

// For both programs songtest goes first, and songsim is run only when songtest finds no fault.
SongVerification VerifySong(const BuiltSong& song, ImportTarget target) {
  if (PlaysOnSongtest(target)) {
    SongVerification songtest = VerifySongtest(song);
    if (!songtest.ok) return songtest;
  }
  if (PlaysOnSongsim(target)) return VerifySongsim(song);
  return {};
}

}  // namespace songkit
