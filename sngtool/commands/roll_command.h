#pragma once
// sngtool roll: a piano-roll picture (SVG) of what a song plays.
#include "commands.h"

namespace sngtool {

extern const Command kRollCommand;

}  // namespace sngtool
