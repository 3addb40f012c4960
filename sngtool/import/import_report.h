#pragma once
// What an import says on standard error: one warning for each kind of thing left out
// or changed and each stretch of the song where it happens, naming bar and beat, and
// the last line "imported N notes on T tracks, M left out".
#include <cstdint>
#include <string>
#include <vector>

#include "import/import_target.h"
#include "import/song_building.h"
#include "import/song_timeline.h"

namespace sngtool {

struct ImportCounts {
  std::int64_t notesIn = 0;   // notes of the rule
  std::int64_t imported = 0;  // notes in the song
  std::int64_t leftOut = 0;   // notes of the rule that are not
  std::int32_t tracks = 0;
};

ImportCounts CountNotes(const BuiltSong& song);

std::vector<std::string> ImportWarnings(const BuiltSong& song, const SongTimeline& timeline, ImportTarget target,
                                        std::int32_t grid);

std::string SummaryLine(const ImportCounts& counts);

}  // namespace sngtool
