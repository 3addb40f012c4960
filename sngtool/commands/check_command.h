#pragma once
#include "commands.h"

namespace sngtool {

// sngtool check SONG... [--for PROGRAM] [--json]: every problem of each song, with its place.
extern const Command kCheckCommand;

}  // namespace sngtool
