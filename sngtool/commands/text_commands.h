#pragma once
// sngtool disasm and sngtool asm: a song file to its text and back.
#include "commands.h"

namespace sngtool {

extern const Command kDisasmCommand;
extern const Command kAsmCommand;

}  // namespace sngtool
