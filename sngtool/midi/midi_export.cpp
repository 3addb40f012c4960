/*
 * Turns a song into a Standard MIDI File by playing it on the songtest interpreter and recording
 * what it sends. ExportMidi resets the interpreter, loads the song and hands it to ExportLoaded.
 * Play then runs ClockStep with an observer whose callbacks append Played records; Perform sorts
 * these into notes, program changes, conductor events and warnings; WriteFile encodes them as
 * track chunks. The interpreter and the trace stream are state shared with the rest of the
 * program, so ExportMidi resets the one before and after playing and puts the other back.
 */
#include "midi_export.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>

#include "interpreter_clock.h"
#include "interpreter_context.h"
#include "interpreter_state.h"
#include "repeat_stack.h"
#include "song_file.h"
#include "stream_tokens.h"
#include "trace.h"

namespace sngtool {
namespace {

constexpr std::uint8_t kStatusKindMask = 0xF0;
constexpr std::uint8_t kChannelMask = 0x0F;
constexpr std::uint8_t kNoteOnStatus = 0x90;
constexpr std::uint8_t kProgramChangeStatus = 0xC0;
constexpr std::int32_t kHighestDataValue = 127;
constexpr std::int32_t kLowestVelocity = 1;  // a note-on of velocity 0 would read as a note-off
constexpr std::int32_t kChannelCount = 16;
constexpr std::int32_t kKeyCount = 128;
// An index into Performance::notes, while kNoEnd below is a tick; the two share a value but not a
// meaning.
constexpr std::int32_t kNotSounding = -1;
constexpr std::int32_t kNoEnd = -1;

enum class PlayedKind : std::uint8_t { ProgramChange, NoteOn, NoteOff, Control };

// The order within one tick: note-offs that fall due from an earlier step, then
// what the step's InterpretGroup call sends, then the note-offs of an advance by 0 ticks.
enum class Moment : std::uint8_t { DueEnds, Call, ImmediateEnds };

// One recorded event. The kind decides which fields count: a Control has no track or message
// bytes, a NoteOff has no streamOffset, and what a callback does not set stays zero.
struct Played {
  std::int32_t tick;
  Moment moment;
  PlayedKind kind;
  std::int32_t track;
  std::int32_t streamOffset;  // of the note or control token
  std::uint8_t bytes[3];
  core::TokenKind controlKind;
  std::int32_t controlValue;
};

struct Recorder {
  std::int64_t step;       // ClockStep calls so far, the running one included
  std::int64_t firstStep;  // the step of the first InterpretGroup call, tick 0
  std::vector<Played> played;
};

std::int32_t CurrentTick(const Recorder& recorder) {
  // With a firstStep of 6, the sixth ClockStep call is tick 0 and the seventh is tick 1.
  return static_cast<std::int32_t>(recorder.step - recorder.firstStep);
}

void RecordChannelMessage(void* user, const songtest::ChannelMessage& message) {
  auto& recorder = *static_cast<Recorder*>(user);
  Played played{};
  played.tick = CurrentTick(recorder);
  played.moment = Moment::Call;
  // Whatever is not a program change counts as a note-on; note-offs arrive through RecordNoteOffs
  // instead.
  played.kind = (message.bytes[0] & kStatusKindMask) == kProgramChangeStatus ? PlayedKind::ProgramChange
                                                                              : PlayedKind::NoteOn;
  played.track = message.track;
  played.streamOffset = message.streamOffset;
  // The clamp keeps the copy inside the three-byte array; a two-byte program change leaves the
  // last byte zero.
  std::memcpy(played.bytes, message.bytes, static_cast<std::size_t>(std::clamp(message.length, 0, 3)));
  recorder.played.push_back(played);
}

void RecordNoteOffs(void* user, const songtest::NoteOffBatch& batch) {
  auto& recorder = *static_cast<Recorder*>(user);
  for (std::int32_t i = 0; i < batch.count; ++i) {
    Played played{};
    // A batch is reported before its time has passed: one seen at tick 10 with elapsed 6 belongs
    // to tick 16, where DueEnds sorts it ahead of that tick's own messages. With elapsed 0 it
    // stays at tick 10, after the note-ons of the same call.
    played.tick = CurrentTick(recorder) + batch.elapsed;
    played.moment = batch.elapsed > 0 ? Moment::DueEnds : Moment::ImmediateEnds;
    played.kind = PlayedKind::NoteOff;
    played.track = batch.tracks[i];
    std::memcpy(played.bytes, batch.bytes + 3 * i, 3);
    recorder.played.push_back(played);
  }
}

void RecordControlToken(void* user, const songtest::ControlToken& token) {
  auto& recorder = *static_cast<Recorder*>(user);
  Played played{};
  played.tick = CurrentTick(recorder);
  played.moment = Moment::Call;
  played.kind = PlayedKind::Control;
  played.streamOffset = token.streamOffset;
  played.controlKind = token.kind;
  played.controlValue = token.value;
  recorder.played.push_back(played);
}

// Gives an empty buffer for a token kind that has no MIDI event here, which Perform takes as
// nothing to write.
ByteBuffer ControlEvent(core::TokenKind kind, std::int32_t value) {
  switch (kind) {
    case core::TokenKind::Tempo: return TempoEvent(value);
    case core::TokenKind::TimeSignature: return TimeSignatureEvent(value);
    case core::TokenKind::KeySignature: return KeySignatureEvent(value);
    default: return {};
  }
}

// A note as a MIDI instrument sounds the messages: one at a time per channel and key.
struct Note {
  std::int32_t start;
  std::int32_t end;  // kNoEnd: still sounding when the interpreter stops
  std::int32_t track;
  // Counted together with the program changes, so the two can be merged back into sending order.
  std::int32_t sequence;  // order among the messages sent
  std::uint8_t channel;
  std::uint8_t key;
  std::uint8_t velocity;
};

struct ProgramChange {
  std::int32_t tick;
  std::int32_t track;
  std::int32_t sequence;
  std::uint8_t channel;
  std::uint8_t program;
};

struct Performance {
  std::vector<Note> notes;
  std::vector<ProgramChange> programChanges;
  std::vector<MidiEvent> conductor;  // tempo, time and key signatures
  std::vector<std::string> warnings;
};

// The format may use up to three %d; arguments it does not name are ignored, and a line longer
// than 159 characters is cut.
std::string Format(const char* format, std::int32_t a, std::int32_t b = 0, std::int32_t c = 0) {
  char line[160];
  std::snprintf(line, sizeof line, format, a, b, c);
  return line;
}

// Takes the messages in the order they sound and keeps what a MIDI file can say.
Performance Perform(std::vector<Played> played, const songtest::SongContext& ctx) {
  // Batches are recorded ahead of their tick, so recording order is not time order. The sort has
  // to be stable: messages of one tick and moment keep the order they were sent in, such as a
  // program change before the note it is for.
  std::stable_sort(played.begin(), played.end(), [](const Played& a, const Played& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.moment < b.moment;
  });
  Performance performance;
  // For each channel and key, the index in performance.notes of the note now sounding. An index
  // stays valid when the vector grows, which a pointer would not.
  std::array<std::int32_t, kChannelCount * kKeyCount> sounding;
  sounding.fill(kNotSounding);
  std::int32_t sequence = 0;
  for (const Played& message : played) {
    const auto channel = static_cast<std::uint8_t>(message.bytes[0] & kChannelMask);
    const std::uint8_t key = message.bytes[1];
    switch (message.kind) {
      case PlayedKind::Control: {
        ByteBuffer event = ControlEvent(message.controlKind, message.controlValue);
        if (!event.empty()) performance.conductor.push_back(MidiEvent{message.tick, std::move(event)});
        break;
      }
      case PlayedKind::ProgramChange: {
        // The track number indexes ctx.tracks next, so one out of range is dropped first.
        if (message.track < 0 || message.track >= core::kTrackCount) break;
        const std::int32_t patch = ctx.tracks[message.track].patch;
        // Patches count from 1 and MIDI programs from 0: patch 1 gives program 0 and patch 128
        // gives 127, while patch 0 or 129 ends in the warning. The message's own byte is not used,
        // as a byte could not show a patch such as 300.
        const std::int32_t program = patch - 1;
        if (program < 0 || program > kHighestDataValue) {
          performance.warnings.push_back(
              Format("warning: the note at offset %d asks for program %d (patch %d), outside 0..127: "
                     "its program change is left out",
                     message.streamOffset, program, patch));
          break;
        }
        performance.programChanges.push_back(
            ProgramChange{message.tick, message.track, sequence++, channel, static_cast<std::uint8_t>(program)});
        break;
      }
      case PlayedKind::NoteOn: {
        // The key is an unsigned byte, so a key transposed below 0 is caught here too: -1 arrives
        // as 255.
        if (key > kHighestDataValue) {
          performance.warnings.push_back(
              Format("warning: the note at offset %d is outside the MIDI key range 0..127 after transposition: "
                     "left out",
                     message.streamOffset));
          break;
        }
        // The byte is read as signed before clamping: 100 stays 100, while 0 and 200 (read as -56)
        // both become 1.
        const std::int32_t velocity =
            std::clamp<std::int32_t>(static_cast<std::int8_t>(message.bytes[2]), kLowestVelocity, kHighestDataValue);
        std::int32_t& playing = sounding[channel * kKeyCount + key];
        // A new note-on of a sounding key ends the note there, as on any MIDI instrument.
        if (playing != kNotSounding) performance.notes[playing].end = message.tick;
        // Taken before the push_back, so the size is the index the new note will get.
        playing = static_cast<std::int32_t>(performance.notes.size());
        performance.notes.push_back(Note{message.tick, kNoEnd, message.track, sequence++, channel, key,
                                         static_cast<std::uint8_t>(velocity)});
        break;
      }
      case PlayedKind::NoteOff: {
        // A note-off of a key that is not sounding ends nothing.
        if (key > kHighestDataValue) break;
        std::int32_t& playing = sounding[channel * kKeyCount + key];
        if (playing == kNotSounding) break;
        performance.notes[playing].end = message.tick;
        playing = kNotSounding;
        break;
      }
    }
  }
  return performance;
}

// Within a tick: the note-offs first (each ends a note begun earlier), then the
// program changes and note-ons in the order they were sent.
struct TrackMessage {
  std::int32_t tick;
  std::int32_t rank;  // 0 note-off, 1 sent
  std::int32_t sequence;
  ByteBuffer bytes;
};

// A note that ends on its starting tick must not be written: its note-off would sort before its
// note-on, and the key would sound on with nothing to end it. A note with kNoEnd passes, as no
// start tick is -1.
bool SoundsForSomeTime(const Note& note) { return note.end != note.start; }

std::vector<MidiEvent> TrackEvents(const Performance& performance, std::int32_t track, const char* name) {
  std::vector<TrackMessage> messages;
  for (const ProgramChange& change : performance.programChanges) {
    if (change.track != track) continue;
    messages.push_back(TrackMessage{change.tick, 1, change.sequence,
                                    {static_cast<std::uint8_t>(kProgramChangeStatus | change.channel), change.program}});
  }
  for (const Note& note : performance.notes) {
    if (note.track != track || !SoundsForSomeTime(note)) continue;
    const auto status = static_cast<std::uint8_t>(kNoteOnStatus | note.channel);
    messages.push_back(TrackMessage{note.start, 1, note.sequence, {status, note.key, note.velocity}});
    // The note-off is written as a note-on of velocity 0, which MIDI defines as the same thing. A
    // note still sounding when playing stops gets none.
    if (note.end != kNoEnd) messages.push_back(TrackMessage{note.end, 0, note.sequence, {status, note.key, 0}});
  }
  // No messages means no events, not even the name, and WriteFile then leaves the track out.
  if (messages.empty()) return {};
  // No two messages tie, so a plain sort is enough: sequence numbers are unique, and a note's two
  // messages, which share one, differ in rank.
  std::sort(messages.begin(), messages.end(), [](const TrackMessage& a, const TrackMessage& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.sequence < b.sequence;
  });
  std::vector<MidiEvent> events;
  if (name[0] != '\0') events.push_back(MidiEvent{0, TextMetaEvent(kSequenceNameMeta, name)});
  for (TrackMessage& message : messages) events.push_back(MidiEvent{message.tick, std::move(message.bytes)});
  return events;
}

struct PlayResult {
  std::vector<Played> played;
  std::int32_t endTick;
};

PlayResult Play(songtest::SongContext* ctx) {
  songtest::GetSongParameters(ctx);
  songtest::InitTrackMask(ctx);
  // The countdown tells how many steps pass before the first InterpretGroup call. It is at least 1
  // because step is raised before each ClockStep, so the first call already runs as step 1.
  Recorder recorder{0, std::max<std::int64_t>(songtest::interpreter.clockCountdown, 1), {}};
  const songtest::InterpreterObserver observer{&recorder, RecordChannelMessage, RecordNoteOffs, RecordControlToken};
  songtest::interpreter.observer = &observer;
  // Past the last tick a file can time the song is refused, so there is no need to play on.
  do {
    // Raised before the call, since the callbacks run inside ClockStep and work out their tick
    // from it.
    ++recorder.step;
  } while (songtest::ClockStep(ctx) != 0 && CurrentTick(recorder) <= static_cast<std::int32_t>(kLargestVariableLength));
  // The observer and the recorder are locals of this function, so the global pointer must be
  // cleared before they go.
  songtest::interpreter.observer = nullptr;
  // The song ends at the step that read its end, or with the last message it sent.
  std::int32_t endTick = CurrentTick(recorder);
  // Note-offs can lie past the last step: if playing stops at tick 96 and a batch was recorded
  // there with elapsed 24, the song ends at 120.
  for (const Played& played : recorder.played) endTick = std::max(endTick, played.tick);
  return PlayResult{std::move(recorder.played), endTick};
}

ByteBuffer WriteFile(const Performance& performance, const songtest::SongContext& ctx, std::int32_t endTick) {
  std::vector<MidiEvent> conductor;
  if (ctx.title[0] != '\0') conductor.push_back(MidiEvent{0, TextMetaEvent(kSequenceNameMeta, ctx.title)});
  conductor.insert(conductor.end(), performance.conductor.begin(), performance.conductor.end());
  std::vector<ByteBuffer> chunks;
  // The conductor chunk comes first and is written even when it holds no events. It and the track
  // chunks share one endTick, so they all end together.
  chunks.push_back(EncodeTrackChunk(conductor, endTick));
  for (std::int32_t track = 0; track < core::kTrackCount; ++track) {
    const std::vector<MidiEvent> events = TrackEvents(performance, track, ctx.tracks[track].name);
    if (!events.empty()) chunks.push_back(EncodeTrackChunk(events, endTick));
  }
  return EncodeMidiFile(chunks);
}

MidiExport ExportLoaded(songtest::SongContext* ctx, bool repeatsUnavailable) {
  MidiExport result{};
  const PlayResult play = Play(ctx);
  // Play stops one tick past the limit, so a song that is too long shows up here, before any
  // encoding.
  if (play.endTick > static_cast<std::int32_t>(kLargestVariableLength)) {
    result.error = Format("plays for more than %d ticks, longer than a MIDI file can time",
                          static_cast<std::int32_t>(kLargestVariableLength));
    return result;
  }
  Performance performance = Perform(play.played, *ctx);
  result.file = WriteFile(performance, *ctx, play.endTick);
  result.warnings = std::move(performance.warnings);
  if (repeatsUnavailable) result.warnings.push_back("warning: out of memory for the repeat stack, repeats were not played");
  if (songtest::interpreter.dataEndedEarly) {
    result.warnings.push_back(Format("warning: song data ends at offset %d without a song-end mark", ctx->fileSize));
  }
  result.ok = true;
  return result;
}

}  // namespace

MidiExport ExportMidi(std::span<const std::uint8_t> song) {
  // The loader takes a 32-bit size, so a larger one is refused before the cast below and before
  // any shared state is touched.
  if (song.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return MidiExport{false, {}, {}, "too large for a song file"};
  std::ostream* const previousTrace = core::TraceStream();
  core::SetTraceStream(nullptr);
  songtest::ResetInterpreterState(true);
  // Failing to get the repeat stack does not stop the export; the song plays without repeats and a
  // warning says so.
  const bool repeatsUnavailable = core::CreateRepeatStack() == nullptr;

  // This error stands when LoadSongBytes returns null; otherwise ExportLoaded's result replaces
  // it.
  MidiExport result{false, {}, {}, "out of memory"};
  songtest::SongContext* ctx =
      songtest::LoadSongBytes(song.data(), static_cast<std::int32_t>(song.size()), songtest::kSlotCount);
  if (ctx != nullptr) {
    result = ExportLoaded(ctx, repeatsUnavailable);
    // Released after ExportLoaded, which still reads patches, names and the title from the context
    // once playing is over.
    songtest::ReleaseSongContext(ctx);
  }
  // Reached whether or not the song loaded, so the interpreter and the trace stream are put in
  // order on both paths.
  songtest::ResetInterpreterState(true);
  core::SetTraceStream(previousTrace);
  return result;
}

}  // namespace sngtool
