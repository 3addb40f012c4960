// What the workbench page asks of the library, on any bytes: opened under a name the
// first byte chooses (a song, a text, a MIDI file or a name that tells nothing), then one
// of the page's answers the last byte chooses, so that one input costs one of them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "songkit/input.h"
#include "workbench.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const char* const kNames[] = {"song.sng", "song.txt", "song.mid", "song"};
  const std::string name = kNames[data[0] % 4];
  const std::vector<std::uint8_t> bytes(data + 1, data + size - 1);
  const std::uint8_t answer = data[size - 1];

  if (songkit::KindOfFile(name, bytes) == songkit::FileKind::Midi) {
    const songkit::MidiImport imported = workbench::ImportFile(name, bytes, std::nullopt, 1 + answer % 12);
    Require(imported.fault || !imported.messages.empty(), "an import that says nothing");
    Require(!imported.fault || workbench::NamedFault(name, *imported.fault).rfind(name + ": ", 0) == 0,
            "a failed import not named after the file");
    return 0;
  }
  workbench::Held held;
  const songkit::InputKind kind =
      songkit::KindOfFile(name, bytes) == songkit::FileKind::Text ? songkit::InputKind::Text : songkit::InputKind::Song;
  const workbench::Opened opened = workbench::Open(held, name, bytes, kind);
  Require(opened.ok || !opened.message.empty(), "a refusal without a message");
  if (!opened.ok) return 0;
  switch (answer % 7) {
    case 0: {
      const std::string json = workbench::ProblemsJson(held);
      Require(json.rfind("{\"file\": ", 0) == 0 && json.back() == '\n', "the problems are no JSON line");
      break;
    }
    case 1:
    case 2: {
      const std::string picture =
          workbench::DrawPicture(held, answer % 7 == 1 ? songkit::SongProgram::Songtest : songkit::SongProgram::Songsim);
      Require(picture.size() > 7 && picture.compare(picture.size() - 7, 7, "</svg>\n") == 0, "no whole picture");
      break;
    }
    case 3: {
      const workbench::Trace trace = workbench::TraceHeld(held, songkit::SongProgram::Songtest);
      Require(trace.exitStatus == 0 && !trace.bytes.empty(), "songtest's trace is empty or failed");
      break;
    }
    case 4: {
      // The roll shown, a note taken away, and the roll shown again: whole or updated.
      const songkit::RollLayout layout{0, 0, 16, 8, false};
      const workbench::RollView first = workbench::ViewRoll(held, songkit::SongProgram::Songtest, layout, 0);
      Require(!first.drawn || first.whole, "a roll not shown yet comes as an update");
      std::size_t runs = 0;
      for (std::size_t at = first.svg.find("<g class=\"run\">"); at != std::string::npos; at = first.svg.find("<g class=\"run\">", at + 1)) ++runs;
      Require(first.runSpans.size() == runs, "a run without its span");
      const workbench::Edited edited = workbench::EditNotes(held, songkit::SongEdit{{1 + answer / 7 % 40}, {}});
      Require(edited.ok == edited.refusal.empty(), "an edit refused without a reason, or made with one");
      const workbench::RollView second = workbench::ViewRoll(held, songkit::SongProgram::Songtest, layout, first.version);
      Require(!second.drawn || second.whole || edited.ok || second.update.addedNotes.empty(),
              "a refused edit changed the roll");
      break;
    }
    case 5:
      // The warm-up, on any song rather than the page's example.
      workbench::WarmUp(held.lastGood.assembled.bytes);
      break;
    default: {
      // Typing the text back keeps the song: it is the song's own text.
      const std::vector<std::uint8_t> song = held.lastGood.assembled.bytes;
      const workbench::Opened retyped = workbench::Retype(held, opened.text);
      Require(retyped.ok && held.lastGood.assembled.bytes == song, "the song's own text gives another song");
      break;
    }
  }
  return 0;
}
