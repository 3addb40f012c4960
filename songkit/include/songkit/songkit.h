#pragma once
// The song operations of the song tools, on bytes in memory with results as values: a
// song's text and back, its MIDI file and songs from MIDI files, its problems, its piano
// roll and the traces of the two programs that play it. No function reads or writes a
// file, prints, or ends the process. The engines keep program-wide state, so the
// functions are called from one thread at a time.
#include "songkit/check.h"
#include "songkit/input.h"
#include "songkit/limits.h"
#include "songkit/messages.h"
#include "songkit/midi.h"
#include "songkit/program.h"
#include "songkit/roll.h"
#include "songkit/sink.h"
#include "songkit/text.h"
#include "songkit/trace.h"
#include "songkit/version.h"
