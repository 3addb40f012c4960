/*
 * Reads the stream token by token and links the events into one chain per group, then appends the
 * non-empty chains to ctx->groups. ParseStage repeats ParseGroup while it reports more groups, and
 * ctx->streamCursor carries the position from one call to the next. A chain belongs to ParseGroup
 * until it goes out through `head`, so running out of memory releases the unfinished group and
 * leaves the earlier ones in the list.
 */
#include "songsim/group_parser.h"

#include "songsim/simulator_observer.h"
#include "core/stream_tokens.h"
#include "core/trace.h"

namespace songsim {
namespace {

struct Chain {
  core::SEVENT* first;
  core::SEVENT* last;
};

// `event` must arrive with a null nextInGroup, as NewEvent's zeroed records do: the link is not
// cleared here, and walks along the chain stop at the null.
void AppendToChain(Chain* chain, core::SEVENT* event) {
  if (chain->first == nullptr) {
    chain->first = event;
  } else {
    chain->last->nextInGroup = event;
  }
  chain->last = event;
}

void ReleaseChain(core::SEVENT* event) {
  while (event != nullptr) {
    // The link is read first, as the record may not be touched once released.
    core::SEVENT* next = event->nextInGroup;
    core::BucketRelease(event);
    event = next;
  }
}

core::SEVENT* NewControlEvent(std::uint8_t token, std::int32_t value) {
  core::SEVENT* event = NewEvent(core::kControlEvent);
  if (event != nullptr) {
    event->code = token;
    event->value = value;
  }
  return event;
}

core::SEVENT* NewNoteEvent(const core::NoteFields& note) {
  core::SEVENT* event = NewEvent(core::kNoteEvent);
  if (event != nullptr) {
    event->code = note.note;
    event->value = note.durationCode;
    // Nibble 1 gives track 0; nibble 0 gives -1, which ScheduleGroup reports as no such track.
    event->track = note.trackNibble - 1;
    event->flags.rest = note.rest != 0;
    event->flags.tieBegin = note.tieBegin != 0;
    event->flags.tieEnd = note.tieEnd != 0;
    event->flags.accent = note.accent != 0;
  }
  return event;
}

}  // namespace

core::SEVENT* NewEvent(std::int32_t kind) {
  auto* event = static_cast<core::SEVENT*>(core::BucketAlloc(sizeof(core::SEVENT)));
  if (event != nullptr) event->kind = kind;
  return event;
}

std::int32_t ConvertTempo(std::int32_t beatsPerMinute) {
  if (beatsPerMinute == 0) return 0;
  // Integer division drops the fraction: 120 gives 1875 / 240 = 7, and 255, the most a tempo byte
  // holds, gives 1875 / 510 = 3.
  return 1875 / (2 * beatsPerMinute);
}

ParseResult ParseGroup(core::SongContext* ctx, core::SEVENT** head) {
  const std::uint8_t* const end = core::StreamEnd(ctx);
  Chain chain{};
  *head = nullptr;
  for (;;) {
    // Taken before ReadToken moves the cursor, so the observer gets the offset of the token's
    // first byte.
    const auto tokenOffset = static_cast<std::int32_t>(ctx->streamCursor - ctx->fileBytes);
    const core::Token token = core::ReadToken(ctx->streamCursor, end);
    core::SEVENT* event = nullptr;
    switch (token.kind) {
      case core::TokenKind::GroupEnd:
        // A group end makes no event, so an empty group is counted but returns a null head.
        ++ctx->groupCount;
        *head = chain.first;
        return ParseResult::MoreGroups;
      case core::TokenKind::KeySignature:
        event = NewControlEvent(core::kKeySignatureByte, token.operand);
        break;
      case core::TokenKind::Tempo:
        core::Trace(ctx->trace, "Tempo = %d\n", token.operand);
        event = NewControlEvent(core::kTempoByte, ConvertTempo(token.operand));
        break;
      case core::TokenKind::MeasureBar:
        ++ctx->barCount;
        event = NewControlEvent(core::kMeasureBarByte, 0);
        break;
      case core::TokenKind::TimeSignature:
        event = NewControlEvent(core::kTimeSignatureByte, token.operand);
        break;
      case core::TokenKind::Loudness:
        event = NewControlEvent(core::kLoudnessByte, token.operand);
        break;
      case core::TokenKind::RepeatStart:
        event = NewControlEvent(core::kRepeatStartByte, token.operand);
        break;
      case core::TokenKind::RepeatEnd:
        event = NewControlEvent(core::kRepeatEndByte, 0);
        break;
      case core::TokenKind::Note:
        event = NewNoteEvent(token.note);
        break;
      case core::TokenKind::SongEnd:
      case core::TokenKind::EndOfData:
        // A stream that runs out is closed as if its song-end mark stood there.
        event = NewControlEvent(core::kSongEndByte, 0);
        break;
    }
    // `head` is still null here, though the observer may have seen events that are now released.
    if (event == nullptr) {
      ReleaseChain(chain.first);
      return ParseResult::OutOfMemory;
    }
    AppendToChain(&chain, event);
    if (ctx->observer != nullptr && ctx->observer->eventParsed != nullptr) {
      ctx->observer->eventParsed(ctx->observer->user, *event, tokenOffset);
    }
    // These tokens close the group after their own event has been linked and observed.
    switch (token.kind) {
      case core::TokenKind::RepeatEnd:
        ++ctx->groupCount;
        *head = chain.first;
        return ParseResult::MoreGroups;
      case core::TokenKind::SongEnd:
        *head = chain.first;
        return ParseResult::SongEnd;
      case core::TokenKind::EndOfData:
        *head = chain.first;
        return ParseResult::DataEnded;
      default:
        break;
    }
  }
}

ParseResult ParseStage(core::SongContext* ctx) {
  core::Trace(ctx->trace, "******************** PARSE %s *************************\n", ctx->title);
  ParseResult result = ParseResult::MoreGroups;
  while (result == ParseResult::MoreGroups) {
    core::SEVENT* head = nullptr;
    result = ParseGroup(ctx, &head);
    if (result == ParseResult::OutOfMemory) return result;
    if (head != nullptr) core::ListAppend(&ctx->groups, head);
    // The trace goes out group by group; the last group's lines and the closing banner are not
    // flushed here.
    if (result == ParseResult::MoreGroups) core::TraceFlush(ctx->trace);
  }
  core::Trace(ctx->trace, "******************** PARSE %s DONE *************************\n", ctx->title);
  return result;
}

}  // namespace songsim
