#include "commands/render_command.h"

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "file_io.h"
#include "progress_bar.h"
#include "render/wav_file.h"
#include "render/wav_render.h"
#include "song_input.h"
#include "songkit/midi.h"

namespace sngtool {
namespace {

constexpr std::string_view kUsage = "sngtool render SONG -o OUT.wav [--soundfont FILE]";

constexpr CommandOption kRenderOptions[] = {
    {"--soundfont", "FILE"},
};

void AdvanceBar(void* context, std::int64_t framesDone, std::int64_t frames) {
  ShowProgress(static_cast<ProgressBar*>(context), framesDone, frames);
}

// "6:45:47": hours, minutes and whole seconds.
std::string ClockTime(double seconds) {
  const auto whole = static_cast<long long>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

int RunRender(const CommandArguments& arguments, const ToolStreams& streams) {
  const std::string* soundFontOption = FindOption(arguments, "--soundfont");
  const std::string soundFont = soundFontOption != nullptr ? *soundFontOption : std::string(kDefaultSoundFont);

  const std::string& input = arguments.inputs.front();
  std::vector<std::uint8_t> song;
  std::string error;
  if (!ReadSong(input, *streams.in, &song, &error)) return ReportBadInput(streams, error);
  const songkit::MidiExport midi = songkit::ExportMidi(song);
  for (const std::string& warning : midi.warnings) *streams.err << warning << '\n';
  if (!midi.ok) return ReportBadInput(streams, InputDisplayName(input) + ": " + midi.error);

  const songkit::MidiTiming timing = songkit::TimeMidiFile(midi.file);
  if (!timing.ok) return ReportBadInput(streams, "sngtool: cannot time the MIDI file of " + InputDisplayName(input));
  const std::int64_t frames = WavFrames(timing.endSeconds);
  if (frames > kLargestWavFrames) {
    return ReportBadInput(streams, InputDisplayName(input) + ": the song plays for " + ClockTime(timing.endSeconds) +
                                       "; with " + std::to_string(kReleaseSeconds) +
                                       " s of release that is more than the " +
                                       ClockTime(static_cast<double>(kLargestWavFrames) / kWavSampleRate) +
                                       " a WAV file holds");
  }

  // The SoundFont is loaded before the output is opened: a run that cannot play writes nothing.
  SynthesizerFault fault = SynthesizerFault::None;
  const MidiSynthesizerHandle synthesizer = PrepareSynthesizer(soundFont, midi.file, &fault, &error);
  if (synthesizer == nullptr) {
    if (fault == SynthesizerFault::SoundFontUnreadable && soundFontOption == nullptr) {
      error += " (Debian's timgm6mb-soundfont installs it; --soundfont names another)";
    }
    return ReportBadInput(streams, error);
  }
  OutputFile output = OutputTo(arguments.output, *streams.out);
  ProgressBar bar{streams.errorIsTerminal ? streams.err : nullptr, "rendering " + InputDisplayName(input)};
  // A write that fails stops the rendering; FinishOutput reports it and removes the temporary.
  RenderWav(*synthesizer, frames, OutputSink(&output), RenderProgress{&bar, AdvanceBar});
  EndProgress(&bar);
  if (!FinishOutput(&output, &error)) return ReportBadInput(streams, error);
  return kExitSuccess;
}

}  // namespace

const Command kRenderCommand{
    "render",
    kUsage,
    "write a WAV file of how a song sounds",
    "Plays SONG (a song file, or a song text, which is assembled first) as 'sngtool\n"
    "midi' writes it, on the synthesizer fluidsynth with a General MIDI SoundFont, and\n"
    "writes the sound to OUT as a WAV file: 16-bit PCM, 44.1 kHz, stereo. SONG '-'\n"
    "reads standard input; OUT '-' writes standard output. SONG is known by its name\n"
    "as for check: .sng is a song file, .txt a song text; else a text holds no NUL\n"
    "byte.\n"
    "\n"
    "The sound runs from tick 0 of the MIDI file to its end, timed by its tempo\n"
    "changes, and 5 s more, for the last notes' release and reverb (a note that never\n"
    "ends sounds on to the end). Each track plays the General MIDI instrument of its\n"
    "program (its patch less 1); MIDI channel 10, 9 as the song text counts, is drums.\n"
    "The warnings of 'sngtool midi' go to standard error, and while the sound is made\n"
    "a line there shows how far it has come, when standard error is a terminal. A\n"
    "song that plays longer than a WAV file holds (6:45:47 with the release) is\n"
    "refused.\n"
    "\n"
    "options:\n"
    "  --soundfont FILE  the SoundFont (.sf2) to play with; without it\n"
    "                    /usr/share/sounds/sf2/TimGM6mb.sf2, from Debian's package\n"
    "                    timgm6mb-soundfont\n",
    OutputUse::Required,
    false,
    kRenderOptions,
    RunRender,
};

}  // namespace sngtool
