#pragma once
// Plays an imported song on the programs it is made for, silently and in-process, and
// compares what they play with the notes the import meant. songtest must play every
// meant note from its start to its end on its channel and key, each channel on its
// program, with every slot found; songsim must end with status 0, NoteOnOff = 0 and
// no error, and start each meant note once, in the order of the song.
#include <cstdint>
#include <string>

#include "import/import_target.h"
#include "import/song_building.h"

namespace songkit {

struct SongVerification {
  bool ok = true;
  std::int64_t tick = 0;  // where the first difference is, in song ticks
  std::string problem;
};

SongVerification VerifySong(const BuiltSong& song, ImportTarget target);

}  // namespace songkit
