/*
 * Turns the bytes of a MIDI file into times in seconds and into one list of messages in playing
 * order. Both entry points read the file first and, when the reading fails, hand back only its
 * fault. Otherwise the tempo changes become points that each hold the seconds elapsed at their
 * tick, and later conversions from ticks to seconds start from the nearest point before. The
 * points therefore have to be built before the end time or the message times are worked out.
 */
#include <algorithm>

#include "midi/midi_file.h"
#include "midi/midi_reader.h"
#include "songkit/midi.h"

namespace songkit {
namespace {

constexpr std::uint32_t kDefaultMicrosecondsPerQuarter = 500000;

// The reading's tempo map, as points in the order of their ticks: at one tick the last
// change holds.
std::vector<TempoPoint> TempoMap(const MidiFileReading& reading) {
  // The point at tick 0 keeps the list from being empty and gives the tempo up to the first
  // change; a change at tick 0 overwrites it.
  std::vector<TempoPoint> points{TempoPoint{0, 0, kDefaultMicrosecondsPerQuarter}};
  for (const MidiTempo& change : reading.tempos) {
    TempoPoint& last = points.back();
    if (change.tick == last.tick) {
      last.microsecondsPerQuarter = change.microsecondsPerQuarter;
      continue;
    }
    // With a division of 480 and 500000 microseconds per quarter, a change 960 ticks after the
    // last point lies 960 * 500000 / 480 / 1e6 = 1 second later.
    const double seconds =
        last.seconds + static_cast<double>(change.tick - last.tick) * last.microsecondsPerQuarter / reading.division / 1e6;
    points.push_back(TempoPoint{change.tick, seconds, change.microsecondsPerQuarter});
  }
  // Changes that set the tempo it has are no points of their own.
  points.erase(std::unique(points.begin(), points.end(),
                           [](const TempoPoint& a, const TempoPoint& b) {
                             // The first point of an equal run stays, so the one at tick 0
                             // survives. Dropping the others loses no time, as seconds go on at
                             // the same rate from the earlier point.
                             return a.microsecondsPerQuarter == b.microsecondsPerQuarter;
                           }),
               points.end());
  return points;
}

double SecondsAt(const std::vector<TempoPoint>& tempos, std::int32_t division, std::int64_t tick) {
  // Finds the first point past the tick, so a tick that falls on a change already counts from that
  // change.
  const auto after = std::upper_bound(tempos.begin(), tempos.end(), tick,
                                      [](std::int64_t value, const TempoPoint& point) { return value < point.tick; });
  const TempoPoint& point = *(after - 1);  // the first point is at tick 0
  return point.seconds + static_cast<double>(tick - point.tick) * point.microsecondsPerQuarter / division / 1e6;
}

MidiTiming TimingOf(const MidiFileReading& reading, const std::vector<TempoPoint>& tempos) {
  MidiTiming timing;
  for (const MidiTrack& track : reading.tracks) timing.endTick = std::max(timing.endTick, track.endTick);
  timing.endSeconds = SecondsAt(tempos, reading.division, timing.endTick);
  return timing;
}

// At one tick: note-offs, then program changes, then note-ons.
int OrderAtTick(const MidiChannelEvent& event) {
  if (event.kind == MidiChannelEventKind::ProgramChange) return 1;
  // A note-on of velocity 0 counts as a note-off. Were it sorted after a real note-on of the same
  // key and tick, it would cut off the new note.
  return event.kind == MidiChannelEventKind::NoteOn && event.velocity > 0 ? 2 : 0;
}

TimedMidiMessage MessageOf(const MidiChannelEvent& event) {
  TimedMidiMessage message;
  message.tick = event.tick;
  switch (event.kind) {
    case MidiChannelEventKind::NoteOn:
      message.bytes = {static_cast<std::uint8_t>(kNoteOnStatus | event.channel), event.key, event.velocity};
      message.size = 3;
      break;
    case MidiChannelEventKind::NoteOff:
      message.bytes = {static_cast<std::uint8_t>(kNoteOffStatus | event.channel), event.key, event.velocity};
      message.size = 3;
      break;
    case MidiChannelEventKind::ProgramChange:
      // The program number travels in the event's key field. The message has two bytes, and the
      // third is only filler.
      message.bytes = {static_cast<std::uint8_t>(kProgramChangeStatus | event.channel), event.key, 0};
      message.size = 2;
      break;
  }
  return message;
}

}  // namespace

MidiTiming TimeMidiFile(std::span<const std::uint8_t> file) {
  const MidiFileReading reading = ReadMidiFile(file);
  if (!reading.ok) {
    MidiTiming timing;
    timing.fault = MidiReadingFault(reading);
    return timing;
  }
  return TimingOf(reading, TempoMap(reading));
}

MidiMessageList ListMidiMessages(std::span<const std::uint8_t> file) {
  MidiMessageList list;
  const MidiFileReading reading = ReadMidiFile(file);
  if (!reading.ok) {
    list.fault = MidiReadingFault(reading);
    list.timing.fault = list.fault;
    return list;
  }
  list.ticksPerQuarter = reading.division;
  list.tempos = TempoMap(reading);
  list.timing = TimingOf(reading, list.tempos);
  struct Placed {
    const MidiChannelEvent* event;
    int order;
  };
  std::vector<Placed> placed;
  for (const MidiTrack& track : reading.tracks) {
    for (const MidiChannelEvent& event : track.events) placed.push_back(Placed{&event, OrderAtTick(event)});
  }
  // The sort has to be stable: messages equal in tick and order keep the order of their tracks,
  // and within a track that of its events.
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.event->tick != b.event->tick ? a.event->tick < b.event->tick : a.order < b.order;
  });
  list.messages.reserve(placed.size());
  for (const Placed& each : placed) {
    TimedMidiMessage message = MessageOf(*each.event);
    message.seconds = SecondsAt(list.tempos, reading.division, message.tick);
    list.messages.push_back(message);
  }
  return list;
}

}  // namespace songkit
