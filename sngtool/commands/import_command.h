#pragma once
// sngtool import: a song that plays right on songtest, songsim or both, from a Standard MIDI File.
#include "commands.h"

namespace sngtool {

extern const Command kImportCommand;

}  // namespace sngtool
