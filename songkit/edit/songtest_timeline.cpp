#include "edit/songtest_timeline.h"

#include <algorithm>
#include <unordered_map>

#include "check/check_run.h"
#include "songtest/interpreter_observer.h"
#include "play/songtest_performance.h"
#include "core/stream_tokens.h"

namespace songkit {
namespace {

constexpr std::int32_t kNoChain = -1;

struct TokenSeen {
  std::int32_t offset;
  bool tookSlot;
};

// The plays of calls as they were seen: each starts at a tick and reads the tokens from
// its first on, up to the next play's first.
struct CallPlay {
  std::int32_t tick;
  std::size_t firstToken;
};

struct Advance {
  std::int32_t tick;
  std::int32_t elapsed;
};

// Flat records, as a long song plays millions of tokens.
struct Watch {
  std::span<const std::uint8_t> song;
  std::vector<CallPlay> plays;
  std::vector<TokenSeen> tokens;
  std::vector<Advance> advances;
  std::array<std::int32_t, 16> chainOfSlot{};  // index into chains of the chain each slot sounds
  std::vector<NoteChain> chains;               // as they start
  std::vector<std::int32_t> chainStartingAt;   // by offset: the chain that starts there, or kNoChain
};

// A piece joins its chain once, also when a repeated passage plays it again.
void AddPiece(Watch& watch, std::int32_t chain, std::int32_t offset) {
  std::vector<std::int32_t>& pieces = watch.chains[static_cast<std::size_t>(chain)].pieces;
  if (std::find(pieces.rbegin(), pieces.rend(), offset) == pieces.rend()) pieces.push_back(offset);
}

void OnNoteToken(void* user, const songtest::NoteToken& token) {
  auto& watch = *static_cast<Watch*>(user);
  const std::int32_t tick = SongtestTick(token.step);
  if (watch.plays.empty() || watch.plays.back().tick != tick) watch.plays.push_back(CallPlay{tick, watch.tokens.size()});
  const bool tookSlot = token.outcome != songtest::NoteOutcome::NoSlot && token.outcome != songtest::NoteOutcome::NoTrack;
  watch.tokens.push_back(TokenSeen{token.streamOffset, tookSlot});
  if (!tookSlot || token.slotIndex < 0 || token.slotIndex >= static_cast<std::int32_t>(watch.chainOfSlot.size())) return;
  std::int32_t& chain = watch.chainOfSlot[static_cast<std::size_t>(token.slotIndex)];
  switch (token.outcome) {
    case songtest::NoteOutcome::Started: {
      const auto offset = static_cast<std::size_t>(token.streamOffset);
      if ((watch.song[offset] & core::kRestBit) != 0) {
        chain = kNoChain;
        break;
      }
      std::int32_t& known = watch.chainStartingAt[offset];
      if (known == kNoChain) {
        known = static_cast<std::int32_t>(watch.chains.size());
        watch.chains.push_back(NoteChain{token.streamOffset, {}});
      }
      chain = known;
      AddPiece(watch, chain, token.streamOffset);
      break;
    }
    case songtest::NoteOutcome::ContinuedInUse:
    case songtest::NoteOutcome::ContinuedFreeSlot:
      if (chain != kNoChain) AddPiece(watch, chain, token.streamOffset);
      break;
    default: chain = kNoChain; break;
  }
}

void OnNoteOffs(void* user, const songtest::NoteOffBatch& batch) {
  auto& watch = *static_cast<Watch*>(user);
  const std::int32_t tick = SongtestTick(batch.step);
  if (watch.advances.empty() || watch.advances.back().tick != tick) watch.advances.push_back(Advance{tick, batch.elapsed});
}

// The token that ends the group of the note at `offset`: a group end, a repeat end, or
// the song's end (then the offset of the song end, or of the end of the data).
core::Token GroupEndAfter(std::span<const std::uint8_t> song, std::int32_t offset, std::int32_t* at) {
  const std::uint8_t* cursor = song.data() + offset;
  const std::uint8_t* end = song.data() + song.size();
  for (;;) {
    *at = static_cast<std::int32_t>(cursor - song.data());
    const core::Token token = core::ReadToken(cursor, end);
    switch (token.kind) {
      case core::TokenKind::GroupEnd:
      case core::TokenKind::RepeatEnd:
      case core::TokenKind::SongEnd:
      case core::TokenKind::EndOfData: return token;
      default: break;
    }
  }
}

Watch NewWatch(std::span<const std::uint8_t> song) {
  Watch watch{song, {}, {}, {}, {}, {}, std::vector<std::int32_t>(song.size(), kNoChain)};
  watch.chainOfSlot.fill(kNoChain);
  return watch;
}

songtest::InterpreterObserver WatcherOf(Watch& watch) {
  songtest::InterpreterObserver observer;
  observer.user = &watch;
  observer.noteToken = OnNoteToken;
  observer.noteOffs = OnNoteOffs;
  return observer;
}

// The timeline of what `watch` saw of the run that played `performance`.
SongtestTimeline TimelineOfWatch(Watch& watch, const SongtestPerformance& performance) {
  const std::span<const std::uint8_t> song = watch.song;
  SongtestTimeline timeline;
  timeline.tracks = performance.tracks;
  std::unordered_map<std::int32_t, std::size_t> callOfTerminator;
  std::size_t advance = 0;
  for (std::size_t p = 0; p < watch.plays.size(); ++p) {
    const CallPlay& play = watch.plays[p];
    const std::size_t endToken = p + 1 < watch.plays.size() ? watch.plays[p + 1].firstToken : watch.tokens.size();
    std::int32_t terminator = 0;
    const core::Token end = GroupEndAfter(song, watch.tokens[endToken - 1].offset, &terminator);
    const bool waits = end.kind == core::TokenKind::GroupEnd || end.kind == core::TokenKind::RepeatEnd;
    while (advance < watch.advances.size() && watch.advances[advance].tick < play.tick) ++advance;
    const bool advanced = advance < watch.advances.size() && watch.advances[advance].tick == play.tick;
    const std::int32_t duration = waits && advanced ? watch.advances[advance].elapsed : 0;
    auto [known, fresh] = callOfTerminator.emplace(terminator, timeline.calls.size());
    if (fresh) {
      TimelineCall call;
      call.terminatorOffset = terminator;
      call.duration = duration;
      for (std::size_t t = play.firstToken; t < endToken; ++t) {
        if (watch.tokens[t].tookSlot) call.takers.push_back(watch.tokens[t].offset);
      }
      timeline.calls.push_back(std::move(call));
    }
    timeline.calls[known->second].ticks.push_back(play.tick);
    timeline.endTick = std::max(timeline.endTick, play.tick + duration);
  }
  timeline.chains = std::move(watch.chains);
  for (NoteChain& chain : timeline.chains) std::sort(chain.pieces.begin(), chain.pieces.end());
  // Played in stream order but for repeated passages: mostly sorted already.
  if (!std::is_sorted(timeline.chains.begin(), timeline.chains.end(),
                      [](const NoteChain& a, const NoteChain& b) { return a.firstOffset < b.firstOffset; })) {
    std::sort(timeline.chains.begin(), timeline.chains.end(),
              [](const NoteChain& a, const NoteChain& b) { return a.firstOffset < b.firstOffset; });
  }
  timeline.roll = RollOfSongtest(performance);
  return timeline;
}

}  // namespace

SongtestTimeline TimelineOfSongtest(std::span<const std::uint8_t> song) {
  Watch watch = NewWatch(song);
  const songtest::InterpreterObserver watcher = WatcherOf(watch);
  return TimelineOfWatch(watch, PerformSongtest(song, &watcher));
}

SongCheck CheckTextSong(TextSong& song, CheckProgram target, bool asSongFile) {
  const AssembleResult& assembled = song.assembled;
  CheckProgram common{};
  if (song.timeline || assembled.fault || !CommonPrograms(target, CheckProgram::Songtest, &common)) {
    return asSongFile ? CheckSong(assembled.bytes, target, assembled.lines) : CheckText(assembled, target);
  }
  Watch watch = NewWatch(assembled.bytes);
  const songtest::InterpreterObserver watcher = WatcherOf(watch);
  SongtestPerformance played;
  SongCheck check = CheckSongWatched(assembled.bytes, target, assembled.lines, watcher, &played);
  check.fromText = !asSongFile;
  // A run that ran out of memory leaves the timeline to be worked out when needed.
  if (played.loaded) song.timeline = std::make_shared<const SongtestTimeline>(TimelineOfWatch(watch, played));
  return check;
}

std::shared_ptr<const SongtestTimeline> TimelineOfText(const TextSong& song) {
  if (song.timeline || song.assembled.fault) return song.timeline;
  return std::make_shared<const SongtestTimeline>(TimelineOfSongtest(song.assembled.bytes));
}

const NoteChain* ChainAt(const SongtestTimeline& timeline, std::int32_t offset) {
  const auto found = std::lower_bound(timeline.chains.begin(), timeline.chains.end(), offset,
                                      [](const NoteChain& chain, std::int32_t value) { return chain.firstOffset < value; });
  return found != timeline.chains.end() && found->firstOffset == offset ? &*found : nullptr;
}

}  // namespace songkit
