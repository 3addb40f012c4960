// The song tool on any input: the bytes disassemble to a text that assembles back to
// the same bytes, with the same lines; as text they either assemble (and what they
// build round-trips too) or are refused with an error; as a song they export to a MIDI
// file or an error; checked, every problem with an offset has a line and words; the
// piano roll of what each program plays is a whole picture.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "check/problem_messages.h"
#include "check/song_check.h"
#include "text/assembler.h"
#include "text/disassembler.h"
#include "midi/midi_export.h"
#include "play/songsim_performance.h"
#include "play/songtest_performance.h"
#include "roll/roll_model.h"
#include "roll/roll_svg.h"
#include "song_input.h"

namespace {

void RequireRoundTrip(std::span<const std::uint8_t> bytes) {
  const std::string text = sngtool::Disassemble(bytes);
  const sngtool::AssembleResult back = sngtool::Assemble(text);
  if (!back.ok) {
    std::fprintf(stderr, "the disassembled text does not assemble: line %d: %s\n", back.error.line,
                 back.error.message.c_str());
    std::abort();
  }
  if (back.bytes.size() != bytes.size() || !std::equal(bytes.begin(), bytes.end(), back.bytes.begin())) {
    std::fprintf(stderr, "the round trip changed the bytes (%zu in, %zu out)\n", bytes.size(), back.bytes.size());
    std::abort();
  }
  if (!(back.lines == sngtool::DisassemblyLines(bytes))) {
    std::fprintf(stderr, "the assembler and the disassembler tell different lines\n");
    std::abort();
  }
}

void RequirePlacedProblems(const sngtool::SongCheck& check) {
  for (const sngtool::SongProblem& problem : check.problems) {
    if ((problem.offset != sngtool::kNoOffset && problem.line == sngtool::kNoLine) ||
        sngtool::ProblemMessage(problem, check.inputFault).empty()) {
      std::fprintf(stderr, "a problem at offset %d without a line or words\n", problem.offset);
      std::abort();
    }
  }
}

// The whole song, with its problems marked, drawn as one picture that is there and ends.
void RequireWholeRoll(sngtool::RollModel model, const sngtool::SongCheck& check) {
  sngtool::MarkProblems(model, check);
  const std::string svg = sngtool::DrawRollSvg(model, sngtool::RollLayout{});
  constexpr std::string_view kEnd = "</svg>\n";
  if (svg.size() < kEnd.size() || svg.compare(svg.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
    std::fprintf(stderr, "the piano roll is empty or does not end with </svg> (%zu bytes)\n", svg.size());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  RequireRoundTrip(bytes);

  const sngtool::AssembleResult song = sngtool::Assemble(std::string_view(reinterpret_cast<const char*>(data), size));
  if (song.ok) {
    RequireRoundTrip(song.bytes);
  } else if (song.error.line < 1 || song.error.message.empty()) {
    std::fprintf(stderr, "an error without a line or a message\n");
    std::abort();
  }

  const sngtool::MidiExport midi = sngtool::ExportMidi(bytes);
  if (midi.ok && (midi.file.size() < 14 || midi.file[0] != 'M' || midi.file[1] != 'T')) {
    std::fprintf(stderr, "the MIDI file does not start with its header chunk\n");
    std::abort();
  }

  const sngtool::SongCheck check = sngtool::CheckInput(bytes, sngtool::CheckProgram::Both);
  RequirePlacedProblems(check);

  // The roll draws what the command draws: a song file, or the song a text assembles to.
  const bool isText = sngtool::IsSongText(bytes);
  if (!isText || song.ok) {
    const std::span<const std::uint8_t> drawn = isText ? std::span<const std::uint8_t>(song.bytes) : bytes;
    RequireWholeRoll(sngtool::RollOfSongtest(sngtool::PerformSongtest(drawn)), check);
    RequireWholeRoll(sngtool::RollOfSongsim(sngtool::PerformSongsim(drawn)), check);
  }
  return 0;
}
