// What the Python module does with any bytes, without Python: read as Song.read reads a
// file under a name the first byte chooses (a song, a text, a MIDI file or a name that
// tells nothing), then one of the song's answers the last byte chooses, as the module's
// methods ask the library for it, so that one input costs one answer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "song_sources.h"
#include "songkit/check.h"
#include "songkit/input.h"
#include "songkit/midi.h"
#include "songkit/roll.h"
#include "songkit/text.h"
#include "songkit/trace.h"

namespace {

// Aborts rather than returning an error, since libFuzzer takes a crash as the sign of a failing
// input; unlike assert, it still checks when NDEBUG is defined.
void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The name's byte and the answer's byte must be different ones; at exactly two bytes the file
  // between them is empty and is still read.
  if (size < 2) return 0;
  static const char* const kNames[] = {"in.sng", "in.txt", "in.mid", "in"};
  const std::string name = kNames[data[0] % 4];
  const std::uint8_t answer = data[size - 1];
  const songkit_python::SongSource source =
      songkit_python::SongOfFileBytes(name, std::vector<std::uint8_t>(data + 1, data + size - 1));
  // Only a source without a fault goes on to the answers: a refused text or import ends the input
  // here, once its message has been checked.
  switch (source.fault) {
    case songkit_python::SourceFault::None: break;
    case songkit_python::SourceFault::Text:
      Require(source.reason.line >= 1 && !source.reason.message.empty(), "a text's fault without its line or words");
      Require(source.message == name + ":" + std::to_string(source.reason.line) + ": " + source.reason.message,
              "a text's fault not said as the commands say it");
      return 0;
    case songkit_python::SourceFault::Midi:
      Require(StartsWith(source.message, name + ": ") && !source.reason.message.empty(),
              "a failed import not named after the file");
      return 0;
    default: Require(false, "bytes in memory that cannot be read"); return 0;
  }
  // The kind is worked out again from the same size - 2 bytes the source was given, so lines must
  // be there for a text and absent for a song or an imported MIDI file.
  Require(source.textLines.has_value() == (songkit::KindOfFile(name, std::span(data + 1, size - 2)) ==
                                           songkit::FileKind::Text),
          "the lines of a text kept for another kind, or lost");
  const std::span<const std::uint8_t> song(source.song);
  const songkit::SongProgram program = answer % 2 == 0 ? songkit::SongProgram::Songtest : songkit::SongProgram::Songsim;
  // The lowest bit has already picked the program, so halving first lets each answer meet both: 7
  // gives Songsim and 7 / 2 % 5 = 3, the roll, while 6 gives the same roll for Songtest.
  switch (answer / 2 % 5) {
    case 0: {
      const songkit::AssembleResult again = songkit::Assemble(songkit::Disassemble(song));
      Require(!again.fault && again.bytes == source.song, "the text does not give the song back");
      break;
    }
    case 1: {
      const songkit::MidiExport exported = songkit::ExportMidi(song);
      // Comparing the two truths catches both mistakes at once: a fault that comes with bytes, and
      // a success with none.
      Require(exported.fault.has_value() == exported.file.empty(), "a MIDI file without its bytes, or a failure with them");
      break;
    }
    case 2: {
      const songkit::CheckProgram target = answer % 2 == 0 ? songkit::CheckProgram::Both : songkit::CheckProgram::Songsim;
      const songkit::SongCheck check =
          source.textLines ? songkit::CheckSong(song, target, *source.textLines) : songkit::CheckSong(song, target);
      for (const songkit::SongProblem& problem : check.problems) {
        const songkit::ProblemFields fields = songkit::FieldsOf(problem, check.fault);
        Require(!fields.kind.empty() && !fields.level.empty() && !fields.program.empty() && !fields.message.empty(),
                "a problem without its fields");
      }
      break;
    }
    case 3: {
      // Song.notes() are the rect.note elements of Song.roll().
      const std::vector<songkit::RollNote> notes = songkit::RollNotes(song, program);
      const songkit::RollDrawing drawing = songkit::DrawRoll(song, program, songkit::RollLayout{});
      std::size_t drawn = 0;
      for (std::size_t at = drawing.svg.find("<rect class=\"note "); at != std::string::npos;
           at = drawing.svg.find("<rect class=\"note ", at + 1)) {
        ++drawn;
      }
      // Both calls take the same song and program, so the counts must agree; only the numbers are
      // compared, not which notes they are.
      Require(!drawing.fault && drawn == notes.size(), "the notes are not those drawn");
      break;
    }
    // Reached when answer / 2 % 5 is 4, as for 8 (Songtest) and 9 (Songsim).
    default: {
      std::string trace;
      const songkit::TraceRun run = songkit::TraceSongToText(song, program, "argument", &trace);
      Require(!trace.empty() && run.writeError == 0, "no trace");
      break;
    }
  }
  return 0;
}
