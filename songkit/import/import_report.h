#pragma once
// What an import says on standard error: one warning for each kind of thing left out
// or changed and each stretch of the song where it happens, naming bar and beat, and
// the last line "imported N notes on T tracks, M left out".
#include <cstdint>
#include <string>
#include <vector>

#include "import/import_target.h"
#include "songkit/midi.h"
#include "import/song_building.h"
#include "import/song_timeline.h"

namespace songkit {


ImportCounts CountNotes(const BuiltSong& song);

std::vector<std::string> ImportWarnings(const BuiltSong& song, const SongTimeline& timeline, ImportTarget target,
                                        std::int32_t grid);

std::string SummaryLine(const ImportCounts& counts);

}  // namespace songkit
