/*
 * Prints the parsed song by walking the list of groups and, inside each group, the chain of its
 * events. Notes and control events have their own printers, and events of another kind print
 * nothing. The walk leaves the events as they are; in the context it changes only barCount, the
 * running number of the measure bars.
 */
#include "songsim/song_listing.h"

#include "core/stream_tokens.h"
#include "core/trace.h"

namespace songsim {
namespace {

// Rests come through here too and are told apart by R:1. The duration is printed by name, looked
// up from the code in event.value.
void PrintNote(core::TraceOutput* trace, const core::SEVENT& event) {
  if (!core::TraceOn(trace)) return;
  char name[128];
  core::NoteName(name, sizeof name, event.code);
  core::TraceLine line = core::StartTraceLine(trace);  // "NOTE=%s  Dur=%s Track = %d TB:%d TE:%d R:%d\n"
  core::AddText(line, "NOTE=");
  core::AddText(line, name);
  core::AddText(line, "  Dur=");
  core::AddText(line, core::DurationName(event.value));
  core::AddText(line, " Track = ");
  core::AddDecimal(line, event.track);
  core::AddText(line, " TB:");
  core::AddDecimal(line, static_cast<int>(event.flags.tieBegin));
  core::AddText(line, " TE:");
  core::AddDecimal(line, static_cast<int>(event.flags.tieEnd));
  core::AddText(line, " R:");
  core::AddDecimal(line, static_cast<int>(event.flags.rest));
  core::AddText(line, "\n");
  core::EndTraceLine(line);
}

void PrintControl(core::SongContext* ctx, const core::SEVENT& event) {
  switch (event.code) {
    case core::kKeySignatureByte: core::Trace(ctx->trace, "KEY Signature:%s\n", core::KeySignatureName(event.value)); break;
    case core::kTempoByte: core::Trace(ctx->trace, "Tempo:%d\n", event.value); break;
    // The bar is counted while the argument is evaluated, so barCount advances even when nothing
    // is traced. Starting from 0, the third bar prints as 3.
    case core::kMeasureBarByte: core::Trace(ctx->trace, "Measure Bar %d\n", ++ctx->barCount); break;
    case core::kTimeSignatureByte: core::Trace(ctx->trace, "Time Signature:%d\n", event.value); break;
    case core::kLoudnessByte: core::Trace(ctx->trace, "Loudness:%d\n", event.value); break;
    case core::kRepeatStartByte: core::Trace(ctx->trace, "Repeat START:%d\n", event.value); break;
    case core::kRepeatEndByte: core::Trace(ctx->trace, "REPEAT end:\n"); break;
    case core::kSongEndByte: core::Trace(ctx->trace, "*******SONG END********\n"); break;
    // Control codes without a case are passed over silently.
    default: break;
  }
}

}  // namespace

void PrintSong(core::SongContext* ctx) {
  void* group = core::ListFirst(&ctx->groups);
  ctx->barCount = 0;
  core::Trace(ctx->trace, "---------------- Print %s ------------------\n", ctx->title);
  for (; group != nullptr; group = core::ListNext(group)) {
    // The list links only the groups: its payload is the group's first event, and the others hang
    // from it through nextInGroup.
    for (const core::SEVENT* event = static_cast<const core::SEVENT*>(group); event != nullptr;
         event = event->nextInGroup) {
      if (event->kind == core::kNoteEvent) {
        PrintNote(ctx->trace, *event);
      } else if (event->kind == core::kControlEvent) {
        PrintControl(ctx, *event);
      }
      // Flushed after each event, including those that printed nothing.
      core::TraceFlush(ctx->trace);
    }
  }
}

void ListingStage(core::SongContext* ctx) {
  ctx->barCount = 0;
  PrintSong(ctx);
}

}  // namespace songsim
