#pragma once
// sngtool trace: the trace songsim or songtest prints for a song.
#include "commands.h"

namespace sngtool {

extern const Command kTraceCommand;

}  // namespace sngtool
