#include "songkit/check.h"

#include "check/songsim_checks.h"
#include "songkit/messages.h"
#include "core/song_file.h"
#include "core/stream_tokens.h"
#include "songsim/tick_loop.h"

namespace songkit {
namespace {

using enum ProblemKind;

constexpr std::int32_t kHighestNote = 127;

std::string Number(std::int32_t value) { return std::to_string(value); }

std::string NoteName(std::int32_t note) {
  if (note < 0 || note > kHighestNote) return "of number " + Number(note);
  char name[core::kNoteNameSize];
  core::NoteName(name, sizeof name, note);
  return name;
}

// "note C5 (track 1)" or "rest (track 1)": the track is the note's track nibble.
std::string NoteWords(const SongProblem& problem) {
  const std::string track = " (track " + Number(problem.track) + ")";
  return problem.rest ? "rest" + track : "note " + NoteName(problem.note) + track;
}

// "the note C5 (track 1)" or "the rest (track 1)".
std::string TheNote(const SongProblem& problem) { return "the " + NoteWords(problem); }

std::string OnRepeat(const SongProblem& problem) { return problem.onRepeat ? " again, as its passage repeats" : ""; }

// "songsim warns", "songsim and songtest warn": the subject and its verb.
std::string Programs(CheckProgram program, std::string_view oneVerb, std::string_view manyVerb) {
  if (program == CheckProgram::Both) return "songsim and songtest " + std::string(manyVerb);
  return std::string(ProgramName(program)) + " " + std::string(oneVerb);
}

bool Concerns(CheckProgram program, CheckProgram one) {
  CheckProgram common{};
  return CommonPrograms(program, one, &common);
}

std::string ErrorOneMessage(const SongProblem& p) {
  const std::string note = NoteWords(p);
  switch (static_cast<TieFate>(p.detail)) {
    case TieFate::Continued:
      return "the tied " + note + " runs out before its continuation is taken: songsim reports Error:1 one " +
             "tick after its end and keeps it waiting until the tie-end note, " + Number(p.value) +
             " ticks past its end; put the tie-end note in the group songsim takes when this note ends (the next " +
             "group that starts a note or rest), or drop tie-begin";
    case TieFate::Cut:
      return "the tied " + note + " is never continued: songsim reports Error:1 one tick after its end, " +
             "waits 300 ticks more and then cuts it (Error:3); continue it with a tie-end note of " +
             NoteName(p.note) + " on the same channel in the next group, or drop tie-begin";
    case TieFate::SongEnded:
      return "the tied " + note + " is not continued before the song ends: songsim reports Error:1 " +
             "one tick after its end and keeps it waiting; continue it with a tie-end note of " + NoteName(p.note) +
             " on the same channel in the next group, or drop tie-begin";
    case TieFate::Fatal: break;
  }
  return "the " + note + " is still in its slot one tick past its end: songsim reports Error:1 and stops with " +
         "status 1; give the note that last set it a duration that takes time";
}

std::string ErrorThreeMessage(const SongProblem& p) {
  if (static_cast<NeverReleasedCause>(p.detail) == NeverReleasedCause::NoTime) {
    return TheNote(p) + " lasts 0 ticks (duration code " + Number(p.value) +
           "), so its slot is never released: songsim holds it 301 ticks, then reports Error:3 and ends it; " +
           "give it a duration that takes time";
  }
  return "the tied " + NoteWords(p) + " is never continued: songsim holds its slot 301 ticks past its end, " +
         "then reports Error:3 and ends it; continue it with a tie-end note of " + NoteName(p.note) +
         " on the same channel in the next group, or drop tie-begin";
}

std::string FatalMessage(const SongProblem& p) {
  switch (static_cast<songsim::FatalEnding>(p.detail)) {
    case songsim::FatalEnding::SongEndedWhileSounding:
      return "songsim takes the song end while " + Number(p.value) +
             (p.value == 1 ? " note or rest still sounds" : " notes or rests still sound") +
             " (tied notes waiting included) and stops with status 1; put song-end in a group of its " +
             "own that falls due when every note has ended (songsim takes the next group when the longest note " +
             "of the group before ends)";
    case songsim::FatalEnding::SlotPastItsEnd:
      return "songsim stops with status 1 at the Error:1 of " + TheNote(p) +
             ", which is no tied note; give the note that last set its slot a duration that takes time";
    case songsim::FatalEnding::CountdownRanOut:
      return "the group here takes no time (" + (p.note >= 0 ? TheNote(p) + " lasts 0 ticks" : "nothing in it does") +
             "): songsim's tick countdown is never set again, runs below -1000 and songsim stops with status 1 " +
             "(Ticks = -1001); give the group's notes durations that take time";
    case songsim::FatalEnding::None: break;
  }
  return "songsim stops with status 1";
}

std::string NoSongEndMessage(const SongProblem& p) {
  const std::string programs = Programs(p.program, "warns", "warn");
  if (p.value < core::kStreamOffset) {
    return "the file ends at offset " + Number(p.value) + ", inside its 520-byte header: " + programs +
           " that the song data ends without a song-end mark and play" + (p.program == CheckProgram::Both ? "" : "s") +
           " nothing; write the whole header and a stream that ends with song-end";
  }
  std::string message = "the song data ends at offset " + Number(p.value) + " without a song-end mark: " + programs +
                        " and play" + (p.program == CheckProgram::Both ? "" : "s") +
                        " the song as if the mark stood here";
  if (p.detail > 0) {
    message += ", leaving out " + (p.detail == 1 ? std::string("the last byte") : "the last " + Number(p.detail) + " bytes") +
               ", a token cut short by the end";
  }
  return message + "; end the stream with song-end";
}

// What each program does with a note of no time, for those the problem concerns.
std::string NoTimeConsequences(CheckProgram program) {
  std::string text;
  if (Concerns(program, CheckProgram::Songsim)) {
    text += "songsim holds it 301 ticks and cuts it (Error:3), and a group of such notes alone makes it stop with "
            "status 1";
  }
  if (Concerns(program, CheckProgram::Songtest)) {
    if (!text.empty()) text += "; ";
    text += "songtest sounds it for no time";
  }
  return text;
}

}  // namespace

std::string ProblemMessage(const SongProblem& p, const std::optional<SongFault>& inputFault) {
  switch (p.kind) {
    case Error1: return ErrorOneMessage(p);
    case Error2:
      return "the tie-end " + NoteWords(p) + " finds no " + NoteName(p.note) + " on channel " + Number(p.value) +
             " to continue: songsim reports Error:2 and drops it; start the note with tie-begin on the same channel " +
             "before it, or drop tie-end";
    case Error3: return ErrorThreeMessage(p);
    case Error4:
      return TheNote(p) + " finds all 16 slots in use: songsim reports Error:4 and drops it; let fewer notes and " +
             "rests sound at once (a slot stays taken until its note ends, a tied note's until it is continued)";
    case Error5:
      return TheNote(p) + " plays on no header track in songsim (track N plays on header track N, 1 to 15): " +
             "songsim reports Error:5 and drops it; give it a track from 1 to 15";
    case SlotsFull:
      return TheNote(p) + " finds all 16 slots in use: songtest prints ERROR and drops it" + OnRepeat(p) +
             "; let fewer notes and rests sound at once (a tied note keeps its slot up to 48 ticks past its end)";
    case NoTrack:
      return TheNote(p) + " plays on no header track in songtest (track N plays on header track N + 1, 0 to " +
             "14): songtest prints ERROR: track 15 does not exist and drops it" + OnRepeat(p) +
             "; give it a track from 0 to 14";
    case NoSongEnd: return NoSongEndMessage(p);
    case Fatal: return FatalMessage(p);
    case TieToFreeSlot:
      return "the tie-end " + NoteWords(p) + " continues a free slot that still holds " + NoteName(p.note) +
             " on channel " + Number(p.value) + " from a note that has ended: " + std::string(ProgramName(p.program)) +
             " updates that free slot and the note never sounds" + OnRepeat(p) +
             "; tie it to a note that still sounds when it comes, or drop tie-end";
    case TieContinuesNothing:
      return "the tie-end " + NoteWords(p) + " finds no " + NoteName(p.note) + " on channel " + Number(p.value) +
             " to continue: songtest gives it a slot of its own and sends nothing, so it sounds like a rest" +
             OnRepeat(p) + "; start the note with tie-begin on the same channel before it, or drop tie-end";
    case TieNeverContinued:
      return "the tied " + NoteWords(p) + " is never continued: songtest holds it 48 ticks past its end, then " +
             "ends it" + OnRepeat(p) + "; continue it with a tie-end note of " + NoteName(p.note) +
             " on the same channel in the next group, or drop tie-begin";
    case NoNoteOff:
      return TheNote(p) + " still sounds when the song ends: songtest never sends its note-off and sngtool midi " +
             "leaves it without one; let it end before the song does, with a rest before song-end as long as the " +
             "note still lasts";
    case KeyRange:
      return TheNote(p) + " becomes key " + Number(p.value) +
             " after its header track's transposition, outside MIDI's 0 to 127: songtest sends the byte " +
             HexByte(static_cast<std::uint8_t>(p.value)) +
             " and sngtool midi leaves the note out; write it within reach, or give the header " +
             "track an octave code that moves it less";
    case VelocityRange:
      if (p.value == 0) {
        return TheNote(p) + " gets velocity 0, as the loudness is 0 until a loudness line sets it: songtest sends " +
               "a note-on of velocity 0, which MIDI reads as a note-off, and sngtool midi plays it at 1; set a " +
               "loudness from 1 to 127 before it";
      }
      return TheNote(p) + " gets velocity " + Number(p.value) +
             " (the loudness, plus 40 with accent), outside 1 to 127: songtest sends the byte " +
             HexByte(static_cast<std::uint8_t>(p.value)) +
             " and sngtool midi plays it at " + (p.value < 1 ? "1" : "127") + "; set a loudness from 1 to 127";
    case PatchRange:
      return "header track " + Number(p.track + 1) + " has patch " + Number(p.value) + ": for " + TheNote(p) +
             " songtest sends the program change " + HexByte(static_cast<std::uint8_t>(p.value - 1)) +
             " (patch minus 1) and sngtool midi leaves " +
             "it out, so the channel keeps the program it had; give the track a patch from 1 to 127";
    case RepeatEndWithoutStart:
      return "this repeat end comes before any repeat start: songtest finds no mark on its stack and repeats " +
             std::string("nothing; add repeat-start 1 where the passage begins, or drop the repeat end");
    case RepeatStackFull:
      return "this repeat start is one more than songtest's repeat stack holds (64 marks, never taken off): " +
             std::string("songtest drops its mark, so the repeat end after it counts down the latest kept mark") +
             OnRepeat(p) + "; use at most 64 repeat starts, counting those read again in repeated passages";
    case TempoZero:
      return "a tempo of 0 beats per minute means nothing: sngtool midi leaves it out and neither program's clock " +
             std::string("takes it; write a tempo from 1 to 255");
    case UnknownDuration:
      return "duration code " + Number(p.value) + " of " + TheNote(p) +
             " has no entry in the duration table, so it lasts 0 ticks: " + NoTimeConsequences(p.program) +
             "; write one of the durations (codes 1, 3 to 18 and 20)";
    case ZeroDuration:
      return "duration code " + Number(p.value) + " (NA) of " + TheNote(p) + " lasts 0 ticks: " +
             NoTimeConsequences(p.program) + "; write one of the durations (codes 1, 3 to 18 and 20)";
    case UnknownKey:
      return "key code " + Number(p.value) +
             " names no key signature: sngtool midi leaves it out; write CMAJ to CbMAJ (codes 1 to 15)";
    case UnknownTime:
      return "time signature code " + Number(p.value) +
             " names no time signature (NA): sngtool midi leaves it out; write 2/2, 3/2, 2/4, 3/4, 4/4, 5/4 or 6/8 " +
             "(codes 1 to 7)";
    case OctaveCode:
      return "header track " + Number(p.track + 1) + " has octave code " + Number(p.value) +
             ", which gives no transposition: songtest plays its notes as written; give it an octave code from 1 " +
             "to 5 (3 plays as written)";
    case RepeatCount:
      return "repeat count " + Number(p.value) + ": songtest plays the passage once, not twice (its repeat end goes " +
             "back only when it counts the latest mark down to 0); write repeat-start 1 to hear it twice, or drop " +
             "the repeat";
    case BytesAfterEnd:
      return Number(p.value) + (p.value == 1 ? " byte follows" : " bytes follow") +
             " the song-end mark: no program reads them; remove them";
    case Unreadable:
    case Text: break;
  }
  return inputFault ? EscapeForMessage(inputFault->message) : std::string();
}

}  // namespace songkit
