#pragma once
// Turns the event stream into the group list: one chain of SEVENT records per
// event group, the first event of each group linked into ctx->groups.
#include <cstdint>

#include "core/event_record.h"
#include "core/song_context.h"

namespace songsim {

enum class ParseResult : std::int32_t {
  SongEnd = 0,     // the group ended with the song-end mark
  MoreGroups = 1,  // the group ended with a group end or a repeat end
  DataEnded,       // the bytes ran out first; a song-end event closes the group
  OutOfMemory,     // an event could not be allocated; nothing of the group is kept
};

// A zeroed event of `kind` in a bucket of its own; null when memory runs out.
core::SEVENT* NewEvent(std::int32_t kind);

// The value a tempo event keeps: 1875 / (2 * beats per minute); 0 for tempo 0.
std::int32_t ConvertTempo(std::int32_t beatsPerMinute);

// Parses one group from ctx->streamCursor and stores its first event (or null) in
// `head`. Never reads past the bytes the context holds.
ParseResult ParseGroup(core::SongContext* ctx, core::SEVENT** head);

// The parse stage: the whole stream into ctx->groups between its two banners.
// Returns SongEnd, DataEnded or OutOfMemory. Unless memory ran out, the list ends
// with the group that holds the song-end event.
ParseResult ParseStage(core::SongContext* ctx);

}  // namespace songsim
