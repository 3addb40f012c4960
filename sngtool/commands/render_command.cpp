/*
 * Renders a song to a WAV file by way of its MIDI form. RunRender exports the song to MIDI in
 * memory, measures how many frames the sound takes, and has a synthesizer play that MIDI into the
 * output. A normalized sound needs two passes, one to find the peak and one to write, each on a
 * synthesizer of its own from StartSynthesizer. Whatever can be refused from the options, the song
 * or the SoundFont is refused before the output is set up. Both passes report to one progress bar
 * through AdvanceBar.
 */
#include "commands/render_command.h"

#include <cmath>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "file_io.h"
#include "progress_bar.h"
#include "render/wav_render.h"
#include "song_input.h"
#include "songkit/messages.h"
#include "songkit/midi.h"
#include "songkit/sound.h"

namespace sngtool {
namespace {

// Shared by the command entry and the bad usage report, so both show the same line.
constexpr std::string_view kUsage = "sngtool render SONG -o OUT.wav [--soundfont FILE] [--gain normalize|DB]";

constexpr CommandOption kRenderOptions[] = {
    {"--soundfont", "FILE"},
    {"--gain", "normalize|DB"},
};

// Callback for RenderProgress. The context is untyped there, so it must be the ProgressBar that
// RunRender stores beside this function; the cast checks nothing.
void AdvanceBar(void* context, std::int64_t framesDone, std::int64_t frames) {
  ShowProgress(static_cast<ProgressBar*>(context), framesDone, frames);
}

// The synthesizer for one pass over the song; null once the fault is reported.
MidiSynthesizerHandle StartSynthesizer(const std::string& soundFont, bool soundFontGiven, std::span<const std::uint8_t> midi,
                                       const ToolStreams& streams) {
  SynthesizerFault fault = SynthesizerFault::None;
  std::string error;
  MidiSynthesizerHandle synthesizer = PrepareSynthesizer(soundFont, midi, &fault, &error);
  if (synthesizer == nullptr) {
    // The hint about the package helps only when the default SoundFont could not be read. Someone
    // who named a file with --soundfont gets the plain error, and so does any other fault.
    if (fault == SynthesizerFault::SoundFontUnreadable && !soundFontGiven) {
      error += " (Debian's timgm6mb-soundfont installs it; --soundfont names another)";
    }
    ReportBadInput(streams, error);
  }
  return synthesizer;
}

// The order of the checks decides which error a user sees first: the gain option, then the song,
// its MIDI export, its length, and last the SoundFont.
int RunRender(const CommandArguments& arguments, const ToolStreams& streams) {
  const std::string* soundFontOption = FindOption(arguments, "--soundfont");
  const std::string soundFont = soundFontOption != nullptr ? *soundFontOption : std::string(kDefaultSoundFont);
  songkit::SoundGain gain;
  if (const std::string* gainOption = FindOption(arguments, "--gain")) {
    const songkit::GainReading reading = songkit::ReadGain(*gainOption);
    // The reading's message continues the option name, so it has to be worded to follow "--gain ".
    if (reading.fault) return ReportBadUsage(streams, "--gain " + reading.fault->message, kUsage);
    gain = reading.gain;
  }
  std::string error;

  const std::string& input = arguments.inputs.front();
  std::vector<std::uint8_t> song;
  if (!ReadSong(input, *streams.in, &song, &error)) return ReportBadInput(streams, error);
  const songkit::MidiExport midi = songkit::ExportMidi(song);
  for (const std::string& warning : midi.warnings) *streams.err << warning << '\n';
  if (midi.fault) return ReportBadInput(streams, InputFaultMessage(input, *midi.fault));
  // Counts frames from the tempo changes of the MIDI file, and refuses a song too long for WAV.
  // Sizes there are 32 bits, and 44100 frames of 4 bytes make 176400 bytes a second: 4294967296 /
  // 176400 is about 24347 s, the 6:45:47 of the help text.
  const songkit::SoundLength length = songkit::MeasureSound(midi.file);
  if (length.fault) return ReportBadInput(streams, InputFaultMessage(input, *length.fault));

  // The SoundFont is loaded before the output is opened: a run that cannot play writes
  // nothing. A normalized sound is played twice, first to find its peak: holding the
  // samples instead would take memory that grows with the song.
  MidiSynthesizerHandle synthesizer = StartSynthesizer(soundFont, soundFontOption != nullptr, midi.file, streams);
  // StartSynthesizer has already reported the fault, so only the status is left to return.
  if (synthesizer == nullptr) return kExitBadInput;
  // Without a terminal the bar gets a null stream, which keeps progress lines out of logs and
  // pipes.
  ProgressBar bar{streams.errorIsTerminal ? streams.err : nullptr, "rendering " + InputDisplayName(input)};
  // Holds a pointer to bar, so bar must outlive both passes.
  RenderProgress progress{&bar, AdvanceBar};
  // A gain in decibels does not depend on the peak, so 0 serves here. For a normalized sound this
  // value is replaced once the peak is known.
  double factor = songkit::GainFactor(gain, 0);
  if (gain.normalize) {
    // Lets the bar count both passes as one run. With 441000 frames (10 s) the total is 882000,
    // and the second pass starts from 441000 instead of falling back to zero.
    progress.framesInAll = 2 * length.frames;
    const float peak = MeasurePeak(*synthesizer, length.frames, progress);
    // The target of -1 dBFS is 10^(-1/20), about 0.891 of full scale, so a peak of 0.25 calls for
    // a factor of about 3.57.
    factor = songkit::GainFactor(gain, peak);
    progress.framesBefore = length.frames;
    // The first synthesizer has played the song through, so the second pass needs a new one that
    // begins at tick 0. It can fail like the first, still before the output is set up.
    synthesizer = StartSynthesizer(soundFont, soundFontOption != nullptr, midi.file, streams);
    if (synthesizer == nullptr) return kExitBadInput;
  }
  OutputFile output = OutputTo(arguments.output, *streams.out);
  // A write that fails stops the rendering; FinishOutput reports it and removes the temporary.
  const WavWriting writing = RenderWav(*synthesizer, length.frames, factor, OutputSink(&output), progress);
  // Ends the bar before anything else goes to standard error, so that an error or warning does not
  // land on its line.
  EndProgress(&bar);
  if (!FinishOutput(&output, &error)) return ReportBadInput(streams, error);
  // Clipping is only a warning: the file is complete and the status stays success. The peak is the
  // one before the gain, hence the product in the message: a peak of 0.8 at +6 dB (a factor of
  // about 1.995) would reach 1.596, about +4.1 dBFS.
  if (writing.clippedSamples > 0) {
    *streams.err << "warning: " << InputDisplayName(input) << ": at a gain of " << songkit::DecibelText(factor)
                 << " dB the sound goes past full scale: " << writing.clippedSamples
                 << " samples are clipped (its peak would be " << songkit::DecibelText(writing.peak * factor)
                 << " dBFS; --gain normalize puts it at " << songkit::DecibelText(std::pow(10.0, songkit::kNormalPeakDecibels / 20))
                 << ")\n";
  }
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
    "The sound is normalized: made louder or softer as a whole so that its loudest\n"
    "sample stands at -1 dBFS, 1 dB under full scale (the synthesizer alone leaves\n"
    "most songs far quieter than other recordings). The song is played twice for\n"
    "it, first to find its loudest sample.\n"
    "\n"
    "options:\n"
    "  --soundfont FILE  the SoundFont (.sf2) to play with; without it\n"
    "                    /usr/share/sounds/sf2/TimGM6mb.sf2, from Debian's package\n"
    "                    timgm6mb-soundfont\n"
    "  --gain normalize|DB\n"
    "                    how loud: 'normalize', the default, as above; or a number\n"
    "                    of decibels from -60 to +60 (such as -6 or +3.5, 'dB' after\n"
    "                    it or not) by which the synthesizer's own level is raised\n"
    "                    or lowered, the same for every song, so that songs keep\n"
    "                    their loudness against each other; 0 is fluidsynth's own\n"
    "                    level. Samples that a gain takes past full scale are\n"
    "                    clipped, with a warning that says by how much\n",
    OutputUse::Required,
    false,
    kRenderOptions,
    RunRender,
};

}  // namespace sngtool
