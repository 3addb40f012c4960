/*
 * Turns the song's token stream into MIDI note-ons, program changes and note-offs. InterpretGroup
 * reads tokens at the context's cursor until a group with notes closes or the song ends, and
 * PlayNote gives its notes and rests a slot. Closing a group sets the countdown to the group's
 * shortest duration and at once advances the slots by that much, so the note-offs are written
 * ahead of the ticks they belong to. Messages and note-offs stay in the interpreter state until a
 * later call overwrites them, and an optional observer is told of them along the way.
 */
#include "songtest/stream_interpreter.h"

#include <span>

#include "core/repeat_stack.h"
#include "core/stream_tokens.h"
#include "core/trace.h"

namespace songtest {
namespace {

constexpr std::int32_t kLongestDuration = 288;  // a dotted whole note
constexpr std::int32_t kAccentBoost = 40;
constexpr std::int32_t kHighestVelocity = 127;
// A tie-begin note waits this long past its end for the note it is tied to.
constexpr std::int32_t kTieWaitLimit = -48;
constexpr std::int32_t kBombGroup = 180;
// The channel fills the low four bits of a status byte: 0xC0 with channel 2 makes 0xC2.
constexpr std::uint8_t kProgramChangeStatus = 0xC0;
constexpr std::uint8_t kNoteOnStatus = 0x90;
constexpr std::int32_t kRaiseAccidental = 2;
constexpr std::int32_t kLowerAccidental = 3;

std::int32_t OffsetOf(const SongContext* ctx, const std::uint8_t* at) {
  return static_cast<std::int32_t>(at - ctx->fileBytes);
}

std::uint8_t LowByte(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

// Beats per minute to the clock period; tempos that give no divisor (0, 1) give 0.
std::int32_t TempoPeriod(std::int32_t beatsPerMinute) {
  // 120 beats per minute give the divisor 96 and the period 12288 / 96 = 128.
  const std::int32_t divisor = beatsPerMinute * 48 / 60;
  if (divisor == 0) return 0;
  const std::int32_t period = 12288 / divisor;
  // Periods above 255 become 0: 60 beats per minute give 12288 / 48 = 256 and so 0, while 62 give
  // 12288 / 49 = 250.
  return period > 255 ? 0 : period;
}

// Like the other Report helpers, stamps the running step count on the record and does nothing when
// the observer or its hook is null.
void ReportControl(const InterpreterState& interpreter, core::TokenKind kind, std::int32_t value,
                   std::int32_t streamOffset) {
  const InterpreterObserver* observer = interpreter.observer;
  if (observer != nullptr && observer->controlToken != nullptr) {
    observer->controlToken(observer->user, ControlToken{kind, value, streamOffset, interpreter.stepCount});
  }
}

void ReportNote(const InterpreterState& interpreter, NoteOutcome outcome, std::int32_t streamOffset,
                std::int32_t slotIndex, std::int32_t track, std::int32_t note) {
  const InterpreterObserver* observer = interpreter.observer;
  if (observer != nullptr && observer->noteToken != nullptr) {
    observer->noteToken(observer->user,
                        NoteToken{outcome, streamOffset, slotIndex, track, note, interpreter.stepCount});
  }
}

void ReportRepeat(const InterpreterState& interpreter, RepeatOutcome outcome, std::int32_t streamOffset,
                  std::int32_t count) {
  const InterpreterObserver* observer = interpreter.observer;
  if (observer != nullptr && observer->repeatToken != nullptr) {
    observer->repeatToken(observer->user, RepeatToken{outcome, streamOffset, count, interpreter.stepCount});
  }
}

void AppendMessage(InterpreterState& interpreter, std::span<const std::uint8_t> bytes, std::int32_t track,
                   std::int32_t streamOffset) {
  const auto length = static_cast<std::int32_t>(bytes.size());
  // One call starts at most one note per slot, so the buffers always have room.
  if (interpreter.messageCount == kMaxMessages || interpreter.messageLength + length > kMessageBufferSize) return;
  MessageSource& source = interpreter.messageSources[interpreter.messageCount++];
  // Filled in before the bytes are copied, while messageLength is still the index of the message's
  // first byte.
  source = MessageSource{interpreter.messageLength, length, track, streamOffset};
  for (const std::uint8_t byte : bytes) interpreter.messageBytes[interpreter.messageLength++] = byte;
  // The observer's pointer leads into messageBytes, which the next InterpretGroup call fills again
  // from the start, so an observer that needs the bytes later has to copy them.
  const InterpreterObserver* observer = interpreter.observer;
  if (observer != nullptr && observer->channelMessage != nullptr) {
    observer->channelMessage(observer->user,
                             ChannelMessage{interpreter.messageBytes + source.start, length, track, streamOffset,
                                            interpreter.stepCount});
  }
}

// Fills a slot for the note or rest, lowers minimum to its duration when that is shorter, and
// appends the messages of a newly struck note. A dropped note returns before groupHasNotes is set,
// so a group made up of dropped notes does not end the InterpretGroup call.
void PlayNote(SongContext* ctx, const core::Token& token, std::int32_t streamOffset, std::int32_t* minimum) {
  InterpreterState& interpreter = ctx->interpreter;
  const core::NoteFields& fields = token.note;
  // Sign-extended for the trace: 0x90 becomes 0xFFFFFF90, while 0x45 stays 0x45.
  const auto widenedSecond = static_cast<unsigned>(static_cast<std::int32_t>(static_cast<std::int8_t>(token.bytes[1])));
  if (core::TraceOn(ctx->trace)) {
    // "Song Note or Rest[ with tie]  %02x  %02x\n", the hottest lines with the token's.
    core::TraceLine line = core::StartTraceLine(ctx->trace);
    core::AddText(line, fields.tieEnd ? "Song Note or Rest with tie  " : "Song Note or Rest  ");
    core::AddHex(line, widenedSecond, 2);
    core::AddText(line, "  ");
    core::AddHex(line, static_cast<unsigned>(fields.note), 2);
    core::AddText(line, "\n");
    core::EndTraceLine(line);
  }
  const std::int32_t t = fields.trackNibble;
  const std::int32_t note = NoteAfterAccidental(fields);
  // A nibble can be 15, but the 15 tracks are indexed 0 to 14, so that value would read past the
  // table.
  if (t >= core::kTrackCount) {
    core::Trace(ctx->trace, "ERROR: track %d does not exist\n", t);
    interpreter.errorFlag = 1;
    ReportNote(interpreter, NoteOutcome::NoTrack, streamOffset, -1, t, note);
    return;
  }

  const core::TrackInfo& track = ctx->tracks[t];
  NoteSlot* slot = nullptr;
  NoteOutcome outcome = NoteOutcome::Started;
  if (fields.tieEnd) {
    slot = FindTiedSlot(note, track.channel, ctx->slots, ctx->slotCount);
    outcome = slot == nullptr ? NoteOutcome::ContinuedNothing
              : slot->inUse   ? NoteOutcome::ContinuedInUse
                              : NoteOutcome::ContinuedFreeSlot;
  }
  // A tie-end note without a match gets a slot of its own here, yet still sends no note-on,
  // because the test on tieEnd below holds it back.
  if (slot == nullptr) slot = AllocSlot(ctx->slots, ctx->slotCount);
  if (slot == nullptr) {
    core::Trace(ctx->trace, "ERROR\n");
    interpreter.errorFlag = 1;
    ReportNote(interpreter, NoteOutcome::NoSlot, streamOffset, -1, t, note);
    return;
  }
  ReportNote(interpreter, outcome, streamOffset, static_cast<std::int32_t>(slot - ctx->slots), t, note);

  slot->track = static_cast<std::int16_t>(t);
  slot->channel = track.channel;
  slot->velocity = track.loudness;
  slot->tieBegin = static_cast<std::uint8_t>(fields.tieBegin);
  slot->tieEnd = static_cast<std::uint8_t>(fields.tieEnd);
  slot->rest = static_cast<std::uint8_t>(fields.rest);
  // For a tied note this replaces whatever the slot had left: one waiting at -12 that is continued
  // for 48 ticks restarts at 48, not 36.
  slot->remaining = static_cast<std::int16_t>(core::DurationTicks(fields.durationCode));
  slot->note = static_cast<std::int16_t>(note);
  // Rests count too: a 48-tick note beside a 24-tick rest makes the minimum 24.
  if (slot->remaining < *minimum) *minimum = slot->remaining;
  if (fields.accent) {
    slot->velocity = static_cast<std::int16_t>(slot->velocity + kAccentBoost);
    // Loudness 100 with an accent comes to 140, over the 127 that a MIDI data byte can hold, so it
    // is capped.
    if (slot->velocity > kHighestVelocity) slot->velocity = kHighestVelocity;
  }

  // Rests are silent, and a tie-end note is taken to continue one already struck, so neither sends
  // a message.
  if (!slot->rest && !slot->tieEnd) {
    const std::int32_t channel = slot->channel;
    // Compared per channel, not per track: two tracks that share a channel but not a patch send a
    // program change at every switch between them.
    if (interpreter.lastProgram[channel] != track.patch) {
      const std::uint8_t programChange[] = {static_cast<std::uint8_t>(kProgramChangeStatus | channel),
                                            LowByte(track.patch - 1)};
      AppendMessage(interpreter, programChange, t, streamOffset);
      interpreter.lastProgram[channel] = track.patch;
    }
    // Transposition goes into the sent byte alone. The slot keeps the untransposed note, which
    // FindTiedSlot compares, and AdvanceSlots adds the transpose again for the note-off.
    const std::uint8_t noteOn[] = {static_cast<std::uint8_t>(kNoteOnStatus | channel),
                                   LowByte(slot->note + track.transpose), LowByte(slot->velocity)};
    AppendMessage(interpreter, noteOn, t, streamOffset);
  }
  interpreter.groupHasNotes = 1;
}

void StartRepeat(InterpreterState& interpreter, const std::uint8_t* passageStart, std::int32_t count,
                 std::int32_t streamOffset) {
  core::RepeatStack* stack = interpreter.repeatStack;
  if (stack == nullptr) {  // no stack: the song plays without repeats
    ReportRepeat(interpreter, RepeatOutcome::NoStack, streamOffset, count);
    return;
  }
  // A mark that could not be made is pushed as null, which counts as no mark.
  core::RepeatMark* mark = core::RepeatMarkNew(count, passageStart);
  if (core::RepeatStackPush(stack, mark) != 0) {
    // The stack did not take the mark, so it still belongs to this function and has to be released
    // here.
    core::RepeatMarkRelease(mark);
    ReportRepeat(interpreter, RepeatOutcome::StackFull, streamOffset, count);
    return;
  }
  ReportRepeat(interpreter, RepeatOutcome::MarkPushed, streamOffset, count);
}

void EndRepeat(SongContext* ctx, std::int32_t streamOffset) {
  const core::RepeatStack* stack = ctx->interpreter.repeatStack;
  core::RepeatMark* mark = stack == nullptr ? nullptr : core::RepeatStackTop(stack);
  if (mark == nullptr) {
    ReportRepeat(ctx->interpreter, stack == nullptr ? RepeatOutcome::NoStack : RepeatOutcome::NoMark, streamOffset, 0);
    return;
  }
  const bool jump = core::RepeatMarkCountDown(mark) == 1;
  // The cursor already stands past the repeat end; without a jump, reading simply goes on from
  // there.
  if (jump) ctx->streamCursor = mark->position;
  ReportRepeat(ctx->interpreter, jump ? RepeatOutcome::Jumped : RepeatOutcome::CountedDown, streamOffset, mark->count);
}

// The steps of GroupEnd and RepeatEnd; true when they end the call.
bool EndGroup(SongContext* ctx, std::int32_t minimum) {
  InterpreterState& interpreter = ctx->interpreter;
  // Groups without notes and repeat ends are counted as well, and a passage played again after a
  // jump counts anew.
  ctx->groupCount += 1;
  if (ctx->groupCount == kBombGroup) core::Trace(ctx->trace, "Get Ready for Bomb\n");
  core::TraceLineWithNumber(ctx->trace, "Event End = ", ctx->groupCount, "\n");
  // Without notes there is no duration to wait for, so InterpretGroup goes on to the next token in
  // the same call.
  if (!interpreter.groupHasNotes) return false;
  // For notes of 48 and 96 ticks the countdown becomes 48; the advance ends the first and leaves
  // the second 48 to run. Notes held over from earlier groups do not lower the minimum.
  interpreter.clockCountdown = minimum;
  AdvanceSlots(ctx, minimum);
  interpreter.groupHasNotes = 0;
  return true;
}

// Slots are left untouched, so notes still sounding remain for AdvanceToNextEnd.
std::int32_t EndSong(SongContext* ctx) {
  core::Trace(ctx->trace, "End of Song\n");
  ctx->interpreter.songEnded = 1;
  return 0;
}

}  // namespace

// Note 60 becomes 61 with accidental code 2 and 59 with code 3; other codes leave it alone, and a
// rest's field is never shifted.
std::int32_t NoteAfterAccidental(const core::NoteFields& fields) {
  if (fields.rest) return fields.note;
  if (fields.accidental == kRaiseAccidental) return fields.note + 1;
  if (fields.accidental == kLowerAccidental) return fields.note - 1;
  return fields.note;
}

// Returns 1 once a group end or repeat end closes a group with notes, and 0 at the song's end. One
// call can pass several groups without notes, and control tokens take effect as soon as they are
// read.
std::int32_t InterpretGroup(SongContext* ctx) {
  InterpreterState& interpreter = ctx->interpreter;
  // Starts at the longest duration, so the notes of the group can only lower it.
  std::int32_t minimum = kLongestDuration;
  interpreter.messageLength = 0;
  interpreter.messageCount = 0;
  const std::uint8_t* const end = StreamEnd(ctx);
  for (;;) {
    // Taken before ReadToken moves the cursor, so reports carry the offset of the token's first
    // byte.
    const std::int32_t tokenOffset = OffsetOf(ctx, ctx->streamCursor);
    const core::Token token = core::ReadToken(ctx->streamCursor, end);
    if (token.kind == core::TokenKind::EndOfData) {
      // The song ends where its bytes do; a token cut short is dropped unseen.
      interpreter.dataEndedEarly = 1;
      return EndSong(ctx);
    }
    if (core::TraceOn(ctx->trace)) {
      core::TraceLine line = core::StartTraceLine(ctx->trace);  // "BX Token = %08x\n"
      core::AddText(line, "BX Token = ");
      core::AddHex(line, token.bytes[0], 8);
      core::AddText(line, "\n");
      core::EndTraceLine(line);
    }
    switch (token.kind) {
      case core::TokenKind::GroupEnd:
        if (EndGroup(ctx, minimum)) return 1;
        break;
      case core::TokenKind::KeySignature:
        interpreter.keyCode = token.operand;
        core::Trace(ctx->trace, "Key Signiture = %d\n", interpreter.keyCode);
        ReportControl(interpreter, token.kind, token.operand, tokenOffset);
        break;
      case core::TokenKind::Tempo:
        core::Trace(ctx->trace, "Tempo = %d\n", token.operand);
        interpreter.tempoPeriod = TempoPeriod(token.operand);
        ReportControl(interpreter, token.kind, token.operand, tokenOffset);
        break;
      case core::TokenKind::MeasureBar:
        core::Trace(ctx->trace, "Measure Bar");
        ReportControl(interpreter, token.kind, 0, tokenOffset);
        break;
      case core::TokenKind::TimeSignature:
        interpreter.timeCode = token.operand;
        core::Trace(ctx->trace, "Time Signiture = %d\n", interpreter.timeCode);
        ReportControl(interpreter, token.kind, token.operand, tokenOffset);
        break;
      case core::TokenKind::Loudness:
        // Changes all tracks, but only for notes still to come: a slot copied its velocity when
        // its note was read.
        for (core::TrackInfo& track : ctx->tracks) track.loudness = static_cast<std::int16_t>(token.operand);
        core::Trace(ctx->trace, "Loudness = %d\n", token.operand);
        ReportControl(interpreter, token.kind, token.operand, tokenOffset);
        break;
      case core::TokenKind::RepeatStart:
        core::Trace(ctx->trace, "Start Repeat = %d\n", token.operand);
        // The cursor is already past the start token, so a jump back replays the passage without
        // pushing a second mark.
        StartRepeat(interpreter, ctx->streamCursor, token.operand, tokenOffset);
        break;
      case core::TokenKind::RepeatEnd:
        core::Trace(ctx->trace, "Repeat Stop\n");
        EndRepeat(ctx, tokenOffset);
        // A repeat end closes the group too. EndRepeat runs first, so after a jump the next token
        // read is the first of the repeated passage.
        if (EndGroup(ctx, minimum)) return 1;
        break;
      case core::TokenKind::SongEnd:
        return EndSong(ctx);
      case core::TokenKind::Note:
        PlayNote(ctx, token, tokenOffset, &minimum);
        break;
      // Not reached: the end of the data returned before the switch.
      case core::TokenKind::EndOfData:
        break;
    }
  }
}

// Does not look at inUse, so a freed slot that still holds the note matches as well; PlayNote
// reports the two cases apart. The lowest matching index wins.
NoteSlot* FindTiedSlot(std::int32_t note, std::int32_t channel, NoteSlot* slots, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    NoteSlot& slot = slots[i];
    if (slot.note == note && slot.channel == channel && !slot.rest) return &slot;
  }
  return nullptr;
}

// Takes the lowest free slot and marks it used before returning it. The other fields still hold
// the previous note, so the caller has to fill them in.
NoteSlot* AllocSlot(NoteSlot* slots, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    if (!slots[i].inUse) {
      slots[i].inUse = 1;
      return &slots[i];
    }
  }
  return nullptr;
}

void AdvanceSlots(SongContext* ctx, std::int32_t elapsed) {
  InterpreterState& interpreter = ctx->interpreter;
  // Even if all 16 slots end at once, 48 bytes are written, which fits the 80-byte buffer.
  std::int32_t written = 0;
  std::int32_t ended = 0;
  for (std::int32_t i = 0; i < ctx->slotCount; ++i) {
    NoteSlot& slot = ctx->slots[i];
    if (!slot.inUse) continue;
    slot.remaining = static_cast<std::int16_t>(slot.remaining - elapsed);
    if (slot.remaining > 0) continue;
    // A tie-begin note whose time is over keeps its slot so that the tied note can take it over.
    // At -48 it still waits; at -49 it is ended like any other note.
    if (!slot.rest && (!slot.tieBegin || slot.remaining < kTieWaitLimit)) {
      // In MIDI a note-on with velocity 0 acts as a note-off, hence the note-on status here and
      // the zero in the third byte.
      interpreter.noteOffBytes[written] = static_cast<std::uint8_t>(kNoteOnStatus | slot.channel);
      interpreter.noteOffBytes[written + 1] = LowByte(slot.note + ctx->tracks[slot.track].transpose);
      interpreter.noteOffBytes[written + 2] = 0;
      interpreter.noteOffTracks[ended] = slot.track;
      interpreter.noteOffSlots[ended++] = i;
      written += 3;
      slot.inUse = 0;
    }
    // A finished rest gives its slot back without a message.
    if (slot.rest) slot.inUse = 0;
  }
  interpreter.noteOffCount = written - 1;
  interpreter.noteOffElapsed = elapsed;
  const InterpreterObserver* observer = interpreter.observer;
  // Called for every advance, even one that ended no note; such a batch has count 0 but still
  // carries the elapsed ticks.
  if (observer != nullptr && observer->noteOffs != nullptr) {
    observer->noteOffs(observer->user, NoteOffBatch{interpreter.noteOffBytes, interpreter.noteOffTracks, ended, elapsed,
                                                    interpreter.noteOffSlots, interpreter.stepCount});
  }
}

}  // namespace songtest
