#include "import/song_building.h"

#include <algorithm>
#include <array>
#include <limits>

#include "import/instrument_names.h"
#include "import/segment_load.h"
#include "core/song_file.h"
#include "core/stream_tokens.h"

namespace songkit {
namespace {

constexpr std::uint8_t kOctaveAsWritten = 3;
constexpr std::int32_t kTitleLength = core::kTitleFieldLength - 1;  // and its NUL
constexpr std::int32_t kLoudnessStep = 8;
constexpr std::int32_t kQuietest = 8;
constexpr std::int32_t kLoudest = 120;
constexpr std::int32_t kDefaultLoudness = 64;
// songsim plays an accent 20 louder, songtest 40: a note this much above its bar's loudness gets one.
constexpr std::int32_t kAccentAbove = 20;

// Lengths up to this are looked up; every longer one is a sum of table lengths.
constexpr std::int64_t kPlaceableTableSize = 64;

// Which lengths below kPlaceableTableSize are sums of table lengths.
constexpr std::array<bool, kPlaceableTableSize> PlaceableSums() {
  std::array<bool, kPlaceableTableSize> sums{};
  sums[0] = true;
  for (std::int64_t length = 1; length < kPlaceableTableSize; ++length) {
    for (const core::DurationEntry& entry : core::DurationTable) {
      if (entry.ticks > 0 && entry.ticks <= length && sums[static_cast<std::size_t>(length - entry.ticks)]) {
        sums[static_cast<std::size_t>(length)] = true;
      }
    }
  }
  return sums;
}

constexpr std::array<bool, kPlaceableTableSize> kPlaceableSums = PlaceableSums();

// The duration code of a table length, or -1.
std::int32_t DurationCodeOf(std::int64_t ticks) {
  for (std::int32_t code = 0; code < core::kDurationCodeCount; ++code) {
    if (core::DurationTable[code].ticks == ticks) return code;
  }
  return -1;
}

// Cuts a placeable length into table lengths, the longest first.
void SplitLength(std::int64_t from, std::int64_t length, std::vector<std::int64_t>& segmentStarts) {
  while (length > 0) {
    std::int64_t piece = 0;
    for (const core::DurationEntry& entry : core::DurationTable) {
      if (entry.ticks > piece && entry.ticks <= length && IsPlaceableLength(length - entry.ticks)) piece = entry.ticks;
    }
    segmentStarts.push_back(from);
    from += piece;
    length -= piece;
  }
}

// Channels with notes; those the target cannot hold go, the fewest notes first
// (at equal counts the higher channel).
void ChooseTracks(BuiltSong& song, const MidiFileReading& reading, const RuleNotes& rule, ImportTarget target) {
  std::array<std::int32_t, kMidiChannelCount> counts{};
  std::array<std::int32_t, kMidiChannelCount> firstTrack{};
  firstTrack.fill(-1);
  for (const RuleNote& note : rule.notes) {
    if (counts[note.channel]++ == 0) firstTrack[note.channel] = note.midiTrack;
  }
  std::vector<std::uint8_t> channels;
  for (std::uint8_t channel = 0; channel < kMidiChannelCount; ++channel) {
    if (counts[channel] > 0) channels.push_back(channel);
  }
  std::stable_sort(channels.begin(), channels.end(),
                   [&](std::uint8_t a, std::uint8_t b) { return counts[a] > counts[b]; });
  const auto capacity = static_cast<std::size_t>(ChannelCapacity(target));
  for (std::size_t i = capacity; i < channels.size(); ++i) {
    song.leftOutChannels.push_back(LeftOutChannel{channels[i], counts[channels[i]]});
  }
  std::sort(song.leftOutChannels.begin(), song.leftOutChannels.end(),
            [](const LeftOutChannel& a, const LeftOutChannel& b) { return a.channel < b.channel; });
  if (channels.size() > capacity) channels.resize(capacity);
  std::sort(channels.begin(), channels.end());

  // Which channels each MIDI track plays: a track's name names a channel only when it plays that one alone.
  std::vector<std::uint16_t> trackChannels(reading.tracks.size(), 0);
  for (const RuleNote& note : rule.notes) {
    trackChannels[static_cast<std::size_t>(note.midiTrack)] |= static_cast<std::uint16_t>(1u << note.channel);
  }
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const std::uint8_t channel = channels[i];
    const std::int32_t program = rule.programs[channel] == kNoProgram ? 0 : rule.programs[channel];
    std::string name;
    const auto t = static_cast<std::size_t>(firstTrack[channel]);
    if (trackChannels[t] == (1u << channel)) name = CleanText(reading.tracks[t].name, core::kTrackNameLength);
    if (name.empty()) name = CleanText(reading.tracks[t].instrumentName, core::kTrackNameLength);
    if (name.empty()) name = std::string(InstrumentName(channel, program));
    song.tracks.push_back(SongTrack{channel, program, TrackNibble(target, static_cast<std::int32_t>(i)), name,
                                    counts[channel]});
  }
}

// Every note's start and end must be a segment boundary, and segments must have
// placeable lengths. At a grid where some lengths are not placeable (lengths 1, 2, 3, 5,
// 7 and 11 ticks), some boundaries must go, and with them the notes that start or end
// there: the boundaries to keep are chosen so that the fewest notes go (a shortest path
// over the boundaries, each step a placeable length, each boundary passed over costing
// its notes).
void LeaveOutUnplaceable(BuiltSong& song) {
  struct Touch {
    std::int64_t tick;
    std::size_t note;
  };
  std::vector<Touch> touches;
  for (std::size_t i = 0; i < song.notes.size(); ++i) {
    const SongNote& note = song.notes[i];
    if (note.leftOut != LeftOut::No) continue;
    touches.push_back(Touch{note.rule.start, i});
    touches.push_back(Touch{note.rule.end, i});
  }
  std::sort(touches.begin(), touches.end(), [](const Touch& a, const Touch& b) { return a.tick < b.tick; });
  // The boundaries (tick 0 first) and the notes each one holds.
  std::vector<std::int64_t> ticks = {0};
  std::vector<std::int64_t> weight = {0};
  for (const Touch& touch : touches) {
    if (touch.tick != ticks.back()) {
      ticks.push_back(touch.tick);
      weight.push_back(0);
    }
    ++weight.back();
  }
  bool allPlaceable = true;
  for (std::size_t i = 1; i < ticks.size() && allPlaceable; ++i) allPlaceable = IsPlaceableLength(ticks[i] - ticks[i - 1]);
  if (allPlaceable) return;

  const std::size_t count = ticks.size();
  std::vector<std::int64_t> passed(count + 1, 0);  // passed[i]: the weight of boundaries 1 .. i-1
  for (std::size_t i = 1; i < count; ++i) passed[i + 1] = passed[i] + weight[i];
  constexpr std::int64_t kUnreached = std::numeric_limits<std::int64_t>::max();
  std::vector<std::int64_t> cost(count, kUnreached);
  std::vector<std::size_t> from(count, 0);
  cost[0] = 0;
  for (std::size_t i = 1; i < count; ++i) {
    // Steps of any length from 12 ticks on are placeable; a step back past the first of
    // them (and past 64 ticks) never costs less than going through it.
    for (std::size_t j = i; j-- > 0;) {
      const std::int64_t length = ticks[i] - ticks[j];
      if (cost[j] != kUnreached && IsPlaceableLength(length)) {
        const std::int64_t through = cost[j] + passed[i] - passed[j + 1];
        if (through < cost[i]) {
          cost[i] = through;
          from[i] = j;
        }
      }
      if (length >= kPlaceableTableSize) break;
    }
  }
  // The last boundary kept: the rest of them go.
  std::size_t last = 0;
  for (std::size_t i = 1; i < count; ++i) {
    if (cost[i] != kUnreached && cost[i] + passed[count] - passed[i + 1] <= cost[last] + passed[count] - passed[last + 1]) last = i;
  }
  std::vector<bool> kept(count, false);
  for (std::size_t i = last;; i = from[i]) {
    kept[i] = true;
    if (i == 0) break;
  }
  std::size_t at = 0;
  for (const Touch& touch : touches) {
    while (ticks[at] != touch.tick) ++at;
    SongNote& note = song.notes[touch.note];
    if (!kept[at] && note.leftOut == LeftOut::No) note.leftOut = LeftOut::Grid;
  }
}

struct Soft {
  std::int64_t tick;
  std::int64_t landing;  // the boundary its tokens go to
};

// The segment starts: note boundaries, then bars and controls where the grid lets them
// stand (else at the next boundary), each stretch cut into table lengths.
std::vector<std::int64_t> Segments(BuiltSong& song, const SongTimeline& timeline, std::vector<Soft>& softs) {
  std::vector<std::int64_t> hard = {0};
  for (const SongNote& note : song.notes) {
    if (note.leftOut != LeftOut::No) continue;
    hard.push_back(note.rule.start);
    hard.push_back(note.rule.end);
  }
  std::sort(hard.begin(), hard.end());
  hard.erase(std::unique(hard.begin(), hard.end()), hard.end());
  song.end = hard.back();

  // Bars and controls are each in the order of their ticks already: a merge sorts them.
  std::vector<std::int64_t> softTicks;
  softTicks.reserve(timeline.bars.size() + timeline.controls.size());
  for (const Bar& bar : timeline.bars) {
    if (bar.start < song.end) softTicks.push_back(bar.start);
  }
  const auto barsEnd = static_cast<std::ptrdiff_t>(softTicks.size());
  for (const SongControl& control : timeline.controls) {
    if (control.tick < song.end) softTicks.push_back(control.tick);
  }
  std::inplace_merge(softTicks.begin(), softTicks.begin() + barsEnd, softTicks.end());
  softTicks.erase(std::unique(softTicks.begin(), softTicks.end()), softTicks.end());

  std::vector<std::int64_t> boundaries;
  boundaries.reserve(hard.size() + softTicks.size());
  softs.reserve(softTicks.size());
  std::size_t pendingFrom = 0;  // softs waiting for the next boundary
  std::size_t h = 0;
  for (const std::int64_t tick : softTicks) {
    while (h < hard.size() && hard[h] <= tick) {
      boundaries.push_back(hard[h++]);
      for (; pendingFrom < softs.size(); ++pendingFrom) softs[pendingFrom].landing = boundaries.back();
    }
    if (!boundaries.empty() && boundaries.back() == tick) {
      softs.push_back(Soft{tick, tick});
      pendingFrom = softs.size();
      continue;
    }
    const bool fits = IsPlaceableLength(tick - boundaries.back()) && IsPlaceableLength(hard[h] - tick);
    softs.push_back(Soft{tick, tick});
    if (fits) {
      boundaries.push_back(tick);
      for (; pendingFrom < softs.size(); ++pendingFrom) softs[pendingFrom].landing = tick;
    } else {
      song.movedControls.push_back(tick);
    }
  }
  while (h < hard.size()) {
    boundaries.push_back(hard[h++]);
    for (; pendingFrom < softs.size(); ++pendingFrom) softs[pendingFrom].landing = boundaries.back();
  }

  std::vector<std::int64_t> segmentStarts;
  for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
    SplitLength(boundaries[i], boundaries[i + 1] - boundaries[i], segmentStarts);
  }
  segmentStarts.push_back(song.end);
  return segmentStarts;
}

std::size_t SegmentAt(const std::vector<std::int64_t>& segmentStarts, std::int64_t tick) {
  return static_cast<std::size_t>(std::lower_bound(segmentStarts.begin(), segmentStarts.end(), tick) -
                                  segmentStarts.begin());
}

// Notes take slots in the order they end, the earliest first, as long as every segment
// they sound in keeps its notes and rest within the slots: this keeps the most notes.
// A segment needs a slot for each note that sounds in it, and one for its rest: where
// nothing sounds, and for songsim where no note starts (the first note to start there
// takes the rest's place).
void LeaveOutBeyondSlots(BuiltSong& song, const std::vector<std::int64_t>& segmentStarts, ImportTarget target,
                         std::vector<std::int32_t>& sounding, std::vector<std::int32_t>& starting) {
  const std::size_t segmentCount = segmentStarts.size() - 1;
  starting.assign(segmentCount, 0);
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < song.notes.size(); ++i) {
    if (song.notes[i].leftOut == LeftOut::No) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const RuleNote& x = song.notes[a].rule;
    const RuleNote& y = song.notes[b].rule;
    return x.end != y.end ? x.end < y.end : x.start > y.start;
  });
  const bool restWhereNothingStarts = PlaysOnSongsim(target);
  // songsim: notes and rest. songtest: notes only, since a note takes the place of the rest.
  SegmentLoad load = NewSegmentLoad(segmentCount, restWhereNothingStarts ? 1 : 0);
  for (const std::size_t i : order) {
    SongNote& note = song.notes[i];
    const std::size_t first = SegmentAt(segmentStarts, note.rule.start);
    const std::size_t last = SegmentAt(segmentStarts, note.rule.end);
    const std::int32_t restAtFirst = restWhereNothingStarts && starting[first] == 0 ? 1 : 0;
    const std::int32_t notesAtFirst = MostLoad(load, first, first + 1) - restAtFirst;
    if (notesAtFirst + 1 > kSongSlots || MostLoad(load, first + 1, last) + 1 > kSongSlots) {
      note.leftOut = LeftOut::Slots;
      continue;
    }
    AddLoad(load, first, last, 1);
    if (restAtFirst != 0) AddLoad(load, first, first + 1, -1);
    ++starting[first];
  }
  // The notes that sound in each segment, from the notes let in.
  std::vector<std::int32_t> change(segmentCount + 1, 0);
  for (const SongNote& note : song.notes) {
    if (note.leftOut != LeftOut::No) continue;
    ++change[SegmentAt(segmentStarts, note.rule.start)];
    --change[SegmentAt(segmentStarts, note.rule.end)];
  }
  sounding.assign(segmentCount, 0);
  std::int32_t now = 0;
  for (std::size_t s = 0; s < segmentCount; ++s) sounding[s] = now += change[s];
}

// Each bar's loudness is the mean velocity of the notes that start in it, to the nearest
// step of 8 within 8..120; a bar without notes keeps the loudness before it.
std::vector<std::int32_t> BarLoudness(BuiltSong& song, const SongTimeline& timeline) {
  std::vector<std::int64_t> sums(timeline.bars.size(), 0);
  std::vector<std::int64_t> counts(timeline.bars.size(), 0);
  const auto barOf = [&](std::int64_t tick) {
    return static_cast<std::size_t>(std::upper_bound(timeline.bars.begin(), timeline.bars.end(), tick,
                                                     [](std::int64_t t, const Bar& bar) { return t < bar.start; }) -
                                    timeline.bars.begin() - 1);
  };
  for (const SongNote& note : song.notes) {
    if (note.leftOut != LeftOut::No) continue;
    const std::size_t bar = barOf(note.rule.start);
    sums[bar] += note.rule.velocity;
    ++counts[bar];
  }
  std::vector<std::int32_t> loudness(timeline.bars.size(), 0);
  std::int32_t current = 0;
  for (std::size_t bar = 0; bar < loudness.size(); ++bar) {
    if (counts[bar] > 0) {
      const std::int64_t mean = (sums[bar] + counts[bar] / 2) / counts[bar];
      current = static_cast<std::int32_t>(
          std::clamp<std::int64_t>((mean + kLoudnessStep / 2) / kLoudnessStep * kLoudnessStep, kQuietest, kLoudest));
    }
    loudness[bar] = current;
  }
  // Bars before the first note take the loudness of the first bar that has notes.
  const auto firstSet = std::find_if(loudness.begin(), loudness.end(), [](std::int32_t l) { return l > 0; });
  const std::int32_t opening = firstSet == loudness.end() ? kDefaultLoudness : *firstSet;
  for (auto it = loudness.begin(); it != firstSet; ++it) *it = opening;
  for (SongNote& note : song.notes) {
    if (note.leftOut == LeftOut::No) note.accent = note.rule.velocity >= loudness[barOf(note.rule.start)] + kAccentAbove;
  }
  return loudness;
}

void WriteHeader(BuiltSong& song, ImportTarget target, std::string_view title) {
  ByteBuffer& bytes = song.bytes;
  bytes.assign(core::kStreamOffset, 0);
  std::uint16_t mask = 0;
  for (std::size_t i = 0; i < song.tracks.size(); ++i) {
    const SongTrack& track = song.tracks[i];
    for (const std::int32_t header : HeaderTracks(target, static_cast<std::int32_t>(i))) {
      const auto at = static_cast<std::size_t>(header);
      std::copy(track.name.begin(), track.name.end(), bytes.begin() + core::kTrackNamesOffset + core::kTrackNameLength * header);
      bytes[core::kChannelRangeOffset + at] = static_cast<std::uint8_t>((kOctaveAsWritten << 4) | ((track.channel + 1) & 0x0F));
      // The patch is the program + 1 as a signed byte: program 127 becomes -128.
      bytes[core::kPatchOffset + at] = static_cast<std::uint8_t>(track.program + 1);
      mask = static_cast<std::uint16_t>(mask | (1u << header));
    }
  }
  const std::string cleanTitle = CleanText(title, kTitleLength);
  std::copy(cleanTitle.begin(), cleanTitle.end(), bytes.begin() + core::kTitleOffset);
  bytes[core::kHeaderWordsOffset] = static_cast<std::uint8_t>(mask >> 8);
  bytes[core::kHeaderWordsOffset + 1] = static_cast<std::uint8_t>(mask);
}

// Small, as a long song has one for each bar.
struct Token {
  std::int64_t tick;
  std::uint8_t rank;  // bar, then the controls in the order of ControlKind
  std::uint8_t length;
  std::uint8_t bytes[3];
};

std::uint8_t ControlByte(ControlKind kind) {
  switch (kind) {
    case ControlKind::TimeSignature: return core::kTimeSignatureByte;
    case ControlKind::KeySignature: return core::kKeySignatureByte;
    case ControlKind::Tempo: return core::kTempoByte;
    case ControlKind::Loudness: return core::kLoudnessByte;
  }
  return 0;
}

Token ControlToken(std::int64_t tick, ControlKind kind, std::int32_t value) {
  const std::uint8_t code = ControlByte(kind);
  const auto operand = static_cast<std::uint8_t>(value);
  const auto rank = static_cast<std::uint8_t>(1 + static_cast<int>(kind));
  // Key signature and loudness skip a byte before their operand.
  if (kind == ControlKind::KeySignature || kind == ControlKind::Loudness) return Token{tick, rank, 3, {code, 0, operand}};
  return Token{tick, rank, 2, {code, operand, 0}};
}

std::int64_t LandingOf(const std::vector<Soft>& softs, std::int64_t tick) {
  const auto it = std::lower_bound(softs.begin(), softs.end(), tick, [](const Soft& s, std::int64_t t) { return s.tick < t; });
  return it != softs.end() && it->tick == tick ? it->landing : tick;
}

std::vector<Token> ControlTokens(const BuiltSong& song, const SongTimeline& timeline, const std::vector<Soft>& softs,
                                 const std::vector<std::int32_t>& loudness) {
  std::vector<Token> tokens;
  // A long song has a token for each bar: room for all of them at once.
  std::size_t loudnessChanges = 0;
  for (std::size_t bar = 0; bar < loudness.size(); ++bar) {
    loudnessChanges += bar == 0 || loudness[bar] != loudness[bar - 1];
  }
  tokens.reserve(timeline.bars.size() + loudnessChanges + timeline.controls.size());
  const auto playable = [&](std::int64_t tick) { return tick < song.end || tick == 0; };
  std::int32_t lastLoudness = -1;
  for (std::size_t bar = 0; bar < timeline.bars.size(); ++bar) {
    const std::int64_t tick = LandingOf(softs, timeline.bars[bar].start);
    if (!playable(tick)) break;
    if (tick < song.end) tokens.push_back(Token{tick, 0, 1, {core::kMeasureBarByte, 0, 0}});
    if (loudness[bar] != lastLoudness) {
      tokens.push_back(ControlToken(tick, ControlKind::Loudness, loudness[bar]));
      lastLoudness = loudness[bar];
    }
  }
  for (const SongControl& control : timeline.controls) {
    if (control.kind == ControlKind::TimeSignature && control.value == 0) continue;  // a meter without a token
    const std::int64_t tick = LandingOf(softs, control.tick);
    if (playable(tick)) tokens.push_back(ControlToken(tick, control.kind, control.value));
  }
  std::stable_sort(tokens.begin(), tokens.end(), [](const Token& a, const Token& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.rank < b.rank;
  });
  return tokens;
}

// Small, as a long song has a piece for each note in each segment it sounds in.
struct Piece {
  std::uint32_t note;
  bool continues;  // a tie-end piece
};

void WriteStream(BuiltSong& song, ImportTarget target, const std::vector<std::int64_t>& segmentStarts,
                 const std::vector<std::int32_t>& sounding, const std::vector<std::int32_t>& starting,
                 const std::vector<Token>& controls) {
  const std::size_t segmentCount = segmentStarts.size() - 1;
  const bool restWhereNothingStarts = PlaysOnSongsim(target);
  const auto hasRest = [&](std::size_t s) { return sounding[s] == 0 || (restWhereNothingStarts && starting[s] == 0); };
  // A long song holds millions of groups: the stream and its groups are sized once, and a
  // song too large to write is known before any of it is.
  std::size_t streamSize = 1;  // the song end
  for (const Token& token : controls) streamSize += token.length;
  for (std::size_t s = 0; s < segmentCount; ++s) streamSize += 3 * (sounding[s] + (hasRest(s) ? 1 : 0)) + 1;
  if (song.bytes.size() + streamSize > kLargestImportedSong) {
    song.refusedSize = static_cast<std::int64_t>(song.bytes.size() + streamSize);
    return;
  }
  // The pieces of each segment, by counting: first[s] .. first[s + 1].
  std::vector<std::uint32_t> first(segmentCount + 1, 0);
  for (std::size_t s = 0; s < segmentCount; ++s) first[s + 1] = first[s] + static_cast<std::uint32_t>(sounding[s]);
  std::vector<Piece> pieces(first[segmentCount]);
  std::vector<std::uint32_t> filled(first.begin(), first.end() - 1);
  for (std::size_t i = 0; i < song.notes.size(); ++i) {
    const SongNote& note = song.notes[i];
    if (note.leftOut != LeftOut::No) continue;
    const std::size_t from = SegmentAt(segmentStarts, note.rule.start);
    const std::size_t to = SegmentAt(segmentStarts, note.rule.end);
    for (std::size_t s = from; s < to; ++s) pieces[filled[s]++] = Piece{static_cast<std::uint32_t>(i), s != from};
  }
  const std::uint8_t restNibble = static_cast<std::uint8_t>(TrackNibble(target, 0));
  ByteBuffer& bytes = song.bytes;
  bytes.reserve(bytes.size() + streamSize);
  song.groups.reserve(segmentCount + 1);
  const auto offset = [&] { return static_cast<std::int32_t>(bytes.size()); };
  std::size_t control = 0;
  const auto writeControlsUpTo = [&](std::int64_t tick) {
    for (; control < controls.size() && controls[control].tick <= tick; ++control) {
      bytes.insert(bytes.end(), controls[control].bytes, controls[control].bytes + controls[control].length);
    }
  };
  for (std::size_t s = 0; s < segmentCount; ++s) {
    const std::int64_t length = segmentStarts[s + 1] - segmentStarts[s];
    const auto code = static_cast<std::uint8_t>(DurationCodeOf(length));
    song.groups.push_back(SongGroup{static_cast<std::int32_t>(segmentStarts[s]), offset()});
    writeControlsUpTo(segmentStarts[s]);
    const auto begin = pieces.begin() + static_cast<std::ptrdiff_t>(first[s]);
    const auto end = pieces.begin() + static_cast<std::ptrdiff_t>(first[s + 1]);
    // Continued notes first, then the new ones, each by track and key.
    std::sort(begin, end, [&](const Piece& a, const Piece& b) {
      if (a.continues != b.continues) return a.continues;
      const SongNote& x = song.notes[a.note];
      const SongNote& y = song.notes[b.note];
      if (x.songTrack != y.songTrack) return x.songTrack < y.songTrack;
      return x.rule.key < y.rule.key;
    });
    for (auto piece = begin; piece != end; ++piece) {
      SongNote& note = song.notes[piece->note];
      const bool goesOn = note.rule.end > segmentStarts[s + 1];
      const auto nibble = static_cast<std::uint8_t>(song.tracks[static_cast<std::size_t>(note.songTrack)].nibble);
      if (!piece->continues) note.streamOffset = offset();
      bytes.push_back(static_cast<std::uint8_t>(nibble | (piece->continues ? core::kTieEndBit : 0) |
                                                (goesOn ? core::kTieBeginBit : 0)));
      bytes.push_back(static_cast<std::uint8_t>(code | (!piece->continues && note.accent ? core::kAccentBit : 0)));
      bytes.push_back(note.rule.key);
    }
    if (hasRest(s)) {
      bytes.push_back(static_cast<std::uint8_t>(core::kRestBit | restNibble));
      bytes.push_back(code);
      bytes.push_back(0);
    }
    bytes.push_back(core::kGroupEndByte);
  }
  // The song end in a group of its own: songsim takes it on the tick the last slots are freed.
  song.groups.push_back(SongGroup{static_cast<std::int32_t>(song.end), offset()});
  writeControlsUpTo(song.end);
  bytes.push_back(core::kSongEndByte);
}

}  // namespace

std::string CleanText(std::string_view text, std::size_t longest) {
  std::string clean;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) clean.push_back(c);
  }
  const std::size_t first = clean.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  clean = clean.substr(first, clean.find_last_not_of(' ') - first + 1);
  if (clean.size() > longest) clean.resize(longest);
  return clean.substr(0, clean.find_last_not_of(' ') + 1);
}

bool IsPlaceableLength(std::int64_t ticks) {
  if (ticks < 0) return false;
  return ticks >= kPlaceableTableSize || kPlaceableSums[static_cast<std::size_t>(ticks)];
}

BuiltSong BuildSong(const MidiFileReading& reading, RuleNotes&& rule, const SongTimeline& timeline,
                    ImportTarget target, std::string_view title) {
  BuiltSong song;
  ChooseTracks(song, reading, rule, target);
  std::array<std::int32_t, kMidiChannelCount> trackOfChannel{};
  trackOfChannel.fill(-1);
  for (std::size_t i = 0; i < song.tracks.size(); ++i) trackOfChannel[song.tracks[i].channel] = static_cast<std::int32_t>(i);
  song.notes.reserve(rule.notes.size());
  for (const RuleNote& note : rule.notes) {
    SongNote songNote{note, trackOfChannel[note.channel], -1, LeftOut::No, false};
    if (songNote.songTrack < 0) {
      songNote.leftOut = LeftOut::Channel;
    } else if (note.end > kLongestImportedSong) {
      songNote.leftOut = LeftOut::TooLate;
    }
    song.notes.push_back(songNote);
  }
  std::vector<RuleNote>().swap(rule.notes);  // the song's notes hold them now
  LeaveOutUnplaceable(song);
  std::vector<Soft> softs;
  const std::vector<std::int64_t> segmentStarts = Segments(song, timeline, softs);
  std::vector<std::int32_t> sounding;
  std::vector<std::int32_t> starting;
  LeaveOutBeyondSlots(song, segmentStarts, target, sounding, starting);
  const std::vector<std::int32_t> loudness = BarLoudness(song, timeline);
  WriteHeader(song, target, title);
  WriteStream(song, target, segmentStarts, sounding, starting, ControlTokens(song, timeline, softs, loudness));
  return song;
}

}  // namespace songkit
