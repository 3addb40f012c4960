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

#include "play/songsim_performance.h"
#include "play/songtest_performance.h"
#include "roll/roll_model.h"
#include "roll/roll_svg.h"
#include "songkit/check.h"
#include "songkit/input.h"
#include "songkit/midi.h"
#include "songkit/text.h"

namespace {

void RequireRoundTrip(std::span<const std::uint8_t> bytes) {
  const std::string text = songkit::Disassemble(bytes);
  const songkit::AssembleResult back = songkit::Assemble(text);
  if (!back.ok) {
    std::fprintf(stderr, "the disassembled text does not assemble: line %d: %s\n", back.error.line,
                 back.error.message.c_str());
    std::abort();
  }
  if (back.bytes.size() != bytes.size() || !std::equal(bytes.begin(), bytes.end(), back.bytes.begin())) {
    std::fprintf(stderr, "the round trip changed the bytes (%zu in, %zu out)\n", bytes.size(), back.bytes.size());
    std::abort();
  }
  if (!(back.lines == songkit::DisassemblyLines(bytes))) {
    std::fprintf(stderr, "the assembler and the disassembler tell different lines\n");
    std::abort();
  }
}

void RequirePlacedProblems(const songkit::SongCheck& check) {
  for (const songkit::SongProblem& problem : check.problems) {
    if ((problem.offset != songkit::kNoOffset && problem.line == songkit::kNoLine) ||
        songkit::ProblemMessage(problem, check.inputFault).empty()) {
      std::fprintf(stderr, "a problem at offset %d without a line or words\n", problem.offset);
      std::abort();
    }
  }
}

// The whole song, with its problems marked, drawn as one picture that is there and ends.
void RequireWholeRoll(songkit::RollModel model, const songkit::SongCheck& check) {
  songkit::MarkProblems(model, check);
  const std::string svg = songkit::DrawRollSvgText(model, check, songkit::RollLayout{});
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

  const songkit::AssembleResult song = songkit::Assemble(std::string_view(reinterpret_cast<const char*>(data), size));
  if (song.ok) {
    RequireRoundTrip(song.bytes);
  } else if (song.error.line < 1 || song.error.message.empty()) {
    std::fprintf(stderr, "an error without a line or a message\n");
    std::abort();
  }

  const songkit::MidiExport midi = songkit::ExportMidi(bytes);
  if (midi.ok && (midi.file.size() < 14 || midi.file[0] != 'M' || midi.file[1] != 'T')) {
    std::fprintf(stderr, "the MIDI file does not start with its header chunk\n");
    std::abort();
  }

  const songkit::InputKind kind = songkit::KindOfInput({}, bytes);
  const songkit::SongCheck check = songkit::CheckInput(bytes, kind, songkit::CheckProgram::Both);
  RequirePlacedProblems(check);

  // The roll draws what the command draws: a song file, or the song a text assembles to.
  const bool isText = kind == songkit::InputKind::Text;
  if (!isText || song.ok) {
    const std::span<const std::uint8_t> drawn = isText ? std::span<const std::uint8_t>(song.bytes) : bytes;
    RequireWholeRoll(songkit::RollOfSongtest(songkit::PerformSongtest(drawn)), check);
    RequireWholeRoll(songkit::RollOfSongsim(songkit::PerformSongsim(drawn)), check);
  }
  return 0;
}
