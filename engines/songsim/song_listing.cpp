#include "song_listing.h"

#include "stream_tokens.h"
#include "trace.h"

namespace songsim {
namespace {

void PrintNote(const core::SEVENT& event) {
  if (!core::TraceOn()) return;
  char name[128];
  core::NoteName(name, sizeof name, event.code);
  core::TraceLine line = core::StartTraceLine();  // "NOTE=%s  Dur=%s Track = %d TB:%d TE:%d R:%d\n"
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
    case core::kKeySignatureByte: core::Trace("KEY Signature:%s\n", core::KeySignatureName(event.value)); break;
    case core::kTempoByte: core::Trace("Tempo:%d\n", event.value); break;
    case core::kMeasureBarByte: core::Trace("Measure Bar %d\n", ++ctx->barCount); break;
    case core::kTimeSignatureByte: core::Trace("Time Signature:%d\n", event.value); break;
    case core::kLoudnessByte: core::Trace("Loudness:%d\n", event.value); break;
    case core::kRepeatStartByte: core::Trace("Repeat START:%d\n", event.value); break;
    case core::kRepeatEndByte: core::Trace("REPEAT end:\n"); break;
    case core::kSongEndByte: core::Trace("*******SONG END********\n"); break;
    default: break;
  }
}

}  // namespace

void PrintSong(core::SongContext* ctx) {
  void* group = core::ListFirst(&ctx->groups);
  ctx->barCount = 0;
  core::Trace("---------------- Print %s ------------------\n", ctx->title);
  for (; group != nullptr; group = core::ListNext(group)) {
    for (const core::SEVENT* event = static_cast<const core::SEVENT*>(group); event != nullptr;
         event = event->nextInGroup) {
      if (event->kind == core::kNoteEvent) {
        PrintNote(*event);
      } else if (event->kind == core::kControlEvent) {
        PrintControl(ctx, *event);
      }
      core::TraceFlush();
    }
  }
}

void ListingStage(core::SongContext* ctx) {
  ctx->barCount = 0;
  PrintSong(ctx);
}

}  // namespace songsim
