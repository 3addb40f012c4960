#pragma once
// The song operations of the song tools, on bytes in memory with results as values: a
// song's text and back, its MIDI file and songs from MIDI files, its problems, its piano
// roll, the traces of the two programs that play it, and the form of its sound. No
// function reads or writes a file, prints, or ends the process: one that can fail says
// so in its result's `fault` (fault.h). The functions may be called from any number of
// threads at once: each call plays its song on state of its own, and shares nothing
// with another but what the caller passes to both.
#include "songkit/check.h"
#include "songkit/fault.h"
#include "songkit/input.h"
#include "songkit/limits.h"
#include "songkit/messages.h"
#include "songkit/midi.h"
#include "songkit/program.h"
#include "songkit/roll.h"
#include "songkit/sink.h"
#include "songkit/sound.h"
#include "songkit/text.h"
#include "songkit/trace.h"
#include "songkit/version.h"
