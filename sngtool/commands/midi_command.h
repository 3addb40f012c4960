#pragma once
// sngtool midi: a Standard MIDI File of how songtest plays a song.
#include "commands.h"

namespace sngtool {

extern const Command kMidiCommand;

}  // namespace sngtool
