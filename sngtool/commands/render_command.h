#pragma once
// sngtool render: a WAV file of what a song plays, from its MIDI file on fluidsynth.
#include "commands.h"

namespace sngtool {

extern const Command kRenderCommand;

}  // namespace sngtool
