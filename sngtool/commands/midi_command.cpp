/*
 * Writes how a song plays as a Standard MIDI File. RunMidi passes the bytes of the song through
 * songkit::ExportMidi, which hands back the finished file, the warnings and perhaps a fault, and
 * puts the result out in one write. Nothing is written until the export has succeeded, so a fault
 * leaves the output alone.
 */
#include "commands/midi_command.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "file_io.h"
#include "songkit/midi.h"

namespace sngtool {
namespace {

// The three ways to fail, reading, exporting and writing, each end in ReportBadInput, whose result
// becomes the exit status.
int RunMidi(const CommandArguments& arguments, const ToolStreams& streams) {
  std::vector<std::uint8_t> song;
  std::string error;
  const std::string& input = arguments.inputs.front();
  // Takes the bytes as a song file whatever they hold. Unlike render and roll, which go through
  // ReadSong, this command does not assemble a song text.
  if (!ReadWholeInput(input, *streams.in, kLargestSongInput, &song, &error)) return ReportBadInput(streams, error);
  const songkit::MidiExport result = songkit::ExportMidi(song);
  // Warnings come before the fault check, so those gathered up to a fault are shown as well.
  for (const std::string& warning : result.warnings) *streams.err << warning << '\n';
  if (result.fault) return ReportBadInput(streams, InputFaultMessage(input, *result.fault));
  if (!WriteWholeOutput(arguments.output, result.file, *streams.out, &error)) return ReportBadInput(streams, error);
  return kExitSuccess;
}

}  // namespace

// The help's remark on tempos 1 to 3 follows from the file format, which stores microseconds per
// quarter note in three bytes, at most 16777215. A tempo of 4 gives 60000000 / 4 = 15000000 and
// fits; 3 would give 20000000, so it is held to the limit.
const Command kMidiCommand{
    "midi",
    "sngtool midi SONG -o MIDI",
    "write a Standard MIDI File of how a song plays",
    "Plays the song file SONG as songtest does (its stream interpreter and clock,\n"
    "with no trace) and writes what it plays to MIDI as a Standard MIDI File.\n"
    "SONG '-' reads standard input; MIDI '-' writes standard output.\n"
    "\n"
    "The file is format 1 at 48 ticks to the quarter note, the song's own clock.\n"
    "Its first track holds the title and the tempo, time signature and key\n"
    "signature changes; then comes one track for each song track that plays, named\n"
    "after it, with its program changes and notes. Every track ends with the song.\n"
    "\n"
    "Timing: tick 0 is the clock step that reads the first group (the wait before\n"
    "it is left out). Program changes and note-ons are at the step that reads their\n"
    "notes; the note-offs of an advance by n ticks at step s are at s + n. Tied notes\n"
    "sound as one note; rests send nothing. Tempo, time and key signatures are at\n"
    "the step that reads them: a tempo of n beats per minute as 60000000 / n\n"
    "microseconds to the quarter note, to the nearest (1 to 3 give the slowest a\n"
    "file holds); the time signatures 2/2, 3/2, 2/4, 3/4, 4/4, 5/4 and 6/8; the\n"
    "fifteen keys, major. A tempo of 0 and the codes named NA or ERROR are left out.\n"
    "\n"
    "Notes are what a MIDI instrument plays from the messages, one at a time for\n"
    "each channel and key: a note-on of a key that sounds ends that note there; a\n"
    "note-off of a key that does not sound ends nothing and is left out; a note\n"
    "that ends at the tick it begins sounds for no time and is left out. A note that\n"
    "still sounds when the song ends has no note-off. At one tick, note-offs come\n"
    "before note-ons, and a note-off is a note-on of velocity 0.\n"
    "\n"
    "Only valid MIDI data goes into the file: velocities are held to 1..127; a note\n"
    "whose key is outside 0..127 after transposition, and a program change for a\n"
    "patch of 0 or less, are left out, each with a warning on standard error that\n"
    "names the offset of its note in SONG.\n",
    OutputUse::Required,
    false,
    {},
    RunMidi,
};

}  // namespace sngtool
