// The page's worker calls the song library through these: the workbench's functions,
// their results as JavaScript values. The one input the page holds lives here.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "songkit/edit.h"
#include "songkit/input.h"
#include "songkit/messages.h"
#include "songkit/midi.h"
#include "songkit/program.h"
#include "songkit/sound.h"
#include "workbench.h"

namespace workbench {
namespace {

using emscripten::val;

Held held;

std::vector<std::uint8_t> BytesOf(const val& array) { return emscripten::convertJSArrayToNumberVector<std::uint8_t>(array); }

// A copy the page owns: a view on the module's memory is gone at its next growth.
template <typename Number>
val ArrayOf(const Number* numbers, std::size_t count) {
  return val(emscripten::typed_memory_view(count, numbers)).template call<val>("slice");
}

// A long text as a JavaScript string, decoded from UTF-8 natively: embind's own
// conversion walks it byte by byte in JavaScript, twice. A byte-order mark stays in the
// text, as the text's own bytes have it.
val StringOf(std::string_view text) {
  val options = val::object();
  options.set("ignoreBOM", true);
  const val decoder = val::global("TextDecoder").new_(std::string("utf-8"), options);
  return decoder.call<val>("decode", val(emscripten::typed_memory_view(text.size(), reinterpret_cast<const std::uint8_t*>(text.data()))));
}

val ArrayOf(const std::vector<std::string>& lines) {
  val array = val::array();
  for (const std::string& line : lines) array.call<void>("push", line);
  return array;
}

songkit::SongProgram ProgramOf(const std::string& name) {
  songkit::SongProgram program = songkit::SongProgram::Songtest;
  songkit::ParseProgram(name, &program);
  return program;
}

// "song", "text" or "midi": the kind of a file by its name, else by its bytes (the whole
// file, or its first bytes: a song text is then told from a song file by those alone).
std::string KindOf(const std::string& name, const val& array) {
  switch (songkit::KindOfFile(name, BytesOf(array))) {
    case songkit::FileKind::Song: return "song";
    case songkit::FileKind::Text: return "text";
    case songkit::FileKind::Midi: return "midi";
  }
  return "song";
}

val ResultOf(const Opened& opened) {
  val result = val::object();
  result.set("ok", opened.ok);
  result.set("text", StringOf(opened.text));
  result.set("line", opened.line);
  result.set("message", opened.message);
  return result;
}

// A song file or a song text, as its name and bytes tell: {ok, text, line, message}.
val OpenFile(const std::string& name, const val& array) {
  std::vector<std::uint8_t> bytes = BytesOf(array);
  const songkit::InputKind kind = songkit::KindOfFile(name, bytes) == songkit::FileKind::Text ? songkit::InputKind::Text
                                                                                               : songkit::InputKind::Song;
  return ResultOf(Open(held, name, std::move(bytes), kind));
}

val SetText(const std::string& text) { return ResultOf(Retype(held, text)); }

// [{firstLine, lineCount, text}]: lines of the text held replaced, in order.
std::vector<songkit::LineChange> ChangesOf(const val& array) {
  std::vector<songkit::LineChange> changes;
  const auto count = array["length"].as<std::size_t>();
  for (std::size_t i = 0; i < count; ++i) {
    const val change = array[i];
    changes.push_back(songkit::LineChange{change["firstLine"].as<std::int32_t>(), change["lineCount"].as<std::int32_t>(),
                                          change["text"].as<std::string>()});
  }
  return changes;
}

val ArrayOfChanges(const std::vector<songkit::LineChange>& changes) {
  val array = val::array();
  for (const songkit::LineChange& change : changes) {
    val item = val::object();
    item.set("firstLine", change.firstLine);
    item.set("lineCount", change.lineCount);
    item.set("text", change.text);
    array.call<void>("push", item);
  }
  return array;
}

// {ok, line, message}: the text held with lines changed, as typing changed them.
val ChangeLines(const val& changes) { return ResultOf(ChangeText(held, ChangesOf(changes))); }

// {ok, refusal, changes, noteLines} for {removeLines: [line], add: [{track, key, start,
// length, likeLine}]}.
val Edit(const val& request) {
  songkit::SongEdit edit;
  edit.removeLines = emscripten::vecFromJSArray<std::int32_t>(request["removeLines"]);
  const val add = request["add"];
  const auto count = add["length"].as<std::size_t>();
  for (std::size_t i = 0; i < count; ++i) {
    const val note = add[i];
    edit.add.push_back(songkit::NoteToAdd{note["track"].as<std::int32_t>(), note["key"].as<std::int32_t>(),
                                          note["start"].as<std::int32_t>(), note["length"].as<std::int32_t>(),
                                          note["likeLine"].isUndefined() ? 0 : note["likeLine"].as<std::int32_t>()});
  }
  const Edited edited = EditNotes(held, edit);
  val result = val::object();
  result.set("ok", edited.ok);
  result.set("refusal", edited.refusal);
  result.set("changes", ArrayOfChanges(edited.changes));
  result.set("noteLines", ArrayOf(edited.noteLines.data(), edited.noteLines.size()));
  return result;
}

// [{track, key, start, length, likeLine}] of the notes that start at `lines`, as songtest
// first plays each.
val NotesOfLines(const val& lines) {
  const std::vector<std::int32_t> wanted = emscripten::vecFromJSArray<std::int32_t>(lines);
  TimeHeld(held);
  val array = val::array();
  for (const songkit::NoteToAdd& note : songkit::NotesOfLines(held.text, wanted)) {
    val item = val::object();
    item.set("track", note.track);
    item.set("key", note.key);
    item.set("start", note.start);
    item.set("length", note.length);
    item.set("likeLine", note.likeLine);
    array.call<void>("push", item);
  }
  return array;
}

val Problems() { return StringOf(ProblemsJson(held)); }

// The page's rolls at {quarterWidth, keyHeight}.
songkit::RollLayout LayoutOf(const val& scale) {
  songkit::RollLayout layout;
  layout.quarterWidth = scale["quarterWidth"].as<double>();
  layout.keyHeight = scale["keyHeight"].as<double>();
  layout.noteTitles = false;  // told on hover: a title for each of tens of thousands of notes slows the page
  return layout;
}

// {drawn, whole, svg, removedNotes, addedNotes, addedMarkup, problemsChanged,
// problemsMarkup, noteLines, runSpans, version}: the roll the page shows of `program`,
// drawn with {quarterWidth, keyHeight}, whole or as an update of the one it shows, of the
// version `shownVersion` (0: none); runSpans, with the whole picture, the left and right
// of each g.run in turn.
val View(const std::string& program, const val& scale, double shownVersion) {
  const RollView view = ViewRoll(held, ProgramOf(program), LayoutOf(scale), static_cast<std::uint64_t>(shownVersion));
  val result = val::object();
  result.set("drawn", view.drawn);
  result.set("whole", view.whole);
  result.set("svg", StringOf(view.svg));
  result.set("removedNotes", ArrayOf(view.update.removedNotes.data(), view.update.removedNotes.size()));
  result.set("addedNotes", ArrayOf(view.update.addedNotes.data(), view.update.addedNotes.size()));
  result.set("addedMarkup", StringOf(view.update.addedMarkup));
  result.set("problemsChanged", view.update.problemsChanged);
  result.set("problemsMarkup", StringOf(view.update.problemsMarkup));
  result.set("noteLines", ArrayOf(view.noteLines.data(), view.noteLines.size()));
  std::vector<double> spans;
  spans.reserve(2 * view.runSpans.size());
  for (const songkit::RunSpan& run : view.runSpans) spans.insert(spans.end(), {run.left, run.right});
  result.set("runSpans", ArrayOf(spans.data(), spans.size()));
  result.set("version", static_cast<double>(view.version));
  return result;
}

std::string TitleOfNote(const std::string& program, std::int32_t index) {
  return NoteTitle(held, ProgramOf(program), index);
}

val Picture(const std::string& program) { return StringOf(DrawPicture(held, ProgramOf(program))); }

// [{ticks, word}]: the lengths a note may be given, shortest first.
val WritableLengths() {
  val array = val::array();
  for (const songkit::WritableLength& length : songkit::WritableLengths()) {
    val item = val::object();
    item.set("ticks", length.ticks);
    item.set("word", std::string(length.word));
    array.call<void>("push", item);
  }
  return array;
}

// {ok, file, warnings, error}
val MidiResultOf(const songkit::MidiExport& exported) {
  val result = val::object();
  result.set("ok", !exported.fault);
  result.set("file", ArrayOf(exported.file.data(), exported.file.size()));
  result.set("warnings", ArrayOf(exported.warnings));
  result.set("error", exported.fault ? exported.fault->message : std::string());
  return result;
}

val Midi() { return MidiResultOf(songkit::ExportMidi(held.lastGood.assembled.bytes)); }

// The MIDI file of a song text, leaving the input held as it is: a new song's timing
// before it is opened. {ok, file, warnings, error}; a text with a fault gives no file.
val MidiOfText(const std::string& text) {
  return MidiResultOf(songkit::ExportMidi(songkit::ReadTextSong(text).assembled.bytes));
}

// The notes and program changes of a MIDI file as a port is sent them: {ok, ticksPerQuarter,
// ticks, seconds (Float64Array), bytes (Uint8Array, three a message: a program change's
// third is 0), tempos [{tick, seconds, microsecondsPerQuarter}], endTick, endSeconds}.
val MidiMessages(const val& array) {
  const songkit::MidiMessageList list = songkit::ListMidiMessages(BytesOf(array));
  std::vector<double> ticks;
  std::vector<double> seconds;
  std::vector<std::uint8_t> bytes;
  for (const songkit::TimedMidiMessage& message : list.messages) {
    ticks.push_back(static_cast<double>(message.tick));
    seconds.push_back(message.seconds);
    bytes.insert(bytes.end(), message.bytes.begin(), message.bytes.end());
  }
  val tempos = val::array();
  for (const songkit::TempoPoint& point : list.tempos) {
    val item = val::object();
    item.set("tick", static_cast<double>(point.tick));
    item.set("seconds", point.seconds);
    item.set("microsecondsPerQuarter", point.microsecondsPerQuarter);
    tempos.call<void>("push", item);
  }
  val result = val::object();
  result.set("ok", !list.fault);
  result.set("ticksPerQuarter", list.ticksPerQuarter);
  result.set("ticks", ArrayOf(ticks.data(), ticks.size()));
  result.set("seconds", ArrayOf(seconds.data(), seconds.size()));
  result.set("bytes", ArrayOf(bytes.data(), bytes.size()));
  result.set("tempos", tempos);
  result.set("endTick", static_cast<double>(list.timing.endTick));
  result.set("endSeconds", list.timing.endSeconds);
  return result;
}

// The sound of a MIDI file as `sngtool render` makes it: {ok, error, frames, sampleRate,
// channels, header (the WAV file's 44 bytes)}.
val SoundOf(const val& array) {
  const songkit::SoundLength length = songkit::MeasureSound(BytesOf(array));
  const auto header = songkit::WavHeader(length.fault ? 0 : length.frames);
  val result = val::object();
  result.set("ok", !length.fault);
  result.set("error", length.fault ? length.fault->message : std::string());
  result.set("frames", static_cast<double>(length.frames));
  result.set("sampleRate", songkit::kSoundSampleRate);
  result.set("channels", songkit::kSoundChannels);
  result.set("header", ArrayOf(header.data(), header.size()));
  return result;
}

// A gain as `sngtool render --gain` takes it: {ok, error, normalize, decibels}.
val ReadGain(const std::string& text) {
  const songkit::GainReading reading = songkit::ReadGain(text);
  val result = val::object();
  result.set("ok", !reading.fault);
  result.set("error", reading.fault ? reading.fault->message : std::string());
  result.set("normalize", reading.gain.normalize);
  result.set("decibels", reading.gain.decibels);
  return result;
}

// What a sound whose loudest sample is `peak` is multiplied by, at that gain, and the
// peak it then has in dBFS, as `sngtool render` says it: {factor, peakText}.
val GainFactor(bool normalize, double decibels, double peak) {
  const double factor = songkit::GainFactor(songkit::SoundGain{normalize, decibels}, peak);
  val result = val::object();
  result.set("factor", factor);
  result.set("peakText", songkit::DecibelText(peak * factor));
  return result;
}

val Song() { return ArrayOf(held.lastGood.assembled.bytes.data(), held.lastGood.assembled.bytes.size()); }

// {trace, standardError, exitStatus}; the trace as bytes, since one of millions of lines
// is no JavaScript string.
val TraceOf(const std::string& program) {
  const Trace trace = TraceHeld(held, ProgramOf(program));
  val result = val::object();
  result.set("trace", ArrayOf(reinterpret_cast<const std::uint8_t*>(trace.bytes.data()), trace.bytes.size()));
  result.set("standardError", trace.standardError);
  result.set("exitStatus", trace.exitStatus);
  return result;
}

// The memory a long song takes to open, check and draw (an import of 27,685 notes peaks
// at some 33 MiB of the module's memory).
constexpr std::size_t kWarmMemoryBytes = std::size_t{32} << 20;
constexpr std::size_t kSystemPageBytes = 4096;

// What the page does with a song, done on `array` (a small song file) and forgotten: the
// library's code compiled and warm before the page opens its first song. The memory a
// long song needs is touched too: the system hands each page of it out at its first
// touch, a cost that would otherwise fall on the first long song opened. The module's
// memory never shrinks, and malloc hands the pages out again.
void WarmUpOn(const val& array) {
  WarmUp(BytesOf(array));
  volatile char* memory = static_cast<volatile char*>(std::malloc(kWarmMemoryBytes));
  if (memory == nullptr) return;
  for (std::size_t at = 0; at < kWarmMemoryBytes; at += kSystemPageBytes) memory[at] = 0;
  std::free(const_cast<char*>(memory));
}

// {ok, song, songName, target, messages}; target "" for the automatic choice, and in the
// result the programs the song is made for: "both", "songtest" or "songsim". The messages
// are those `sngtool import` writes: a fault last, named after the file.
val ImportMidi(const std::string& name, const val& array, const std::string& target, int grid) {
  std::optional<songkit::ImportTarget> chosen;
  if (songkit::ImportTarget parsed{}; songkit::ParseTarget(target, &parsed)) chosen = parsed;
  songkit::MidiImport imported = ImportFile(name, BytesOf(array), chosen, grid);
  if (imported.fault) imported.messages.push_back(NamedFault(name, *imported.fault));
  val result = val::object();
  result.set("ok", !imported.fault);
  result.set("song", ArrayOf(imported.song.data(), imported.song.size()));
  result.set("songName", SongNameOfImport(name));
  result.set("target", std::string(songkit::TargetName(imported.target)));
  result.set("messages", ArrayOf(imported.messages));
  return result;
}

}  // namespace
}  // namespace workbench

EMSCRIPTEN_BINDINGS(workbench) {
  emscripten::function("kindOf", &workbench::KindOf);
  emscripten::function("sizeRefusal", &workbench::SizeRefusal);
  emscripten::function("openFile", &workbench::OpenFile);
  emscripten::function("setText", &workbench::SetText);
  emscripten::function("problems", &workbench::Problems);
  emscripten::function("changeLines", &workbench::ChangeLines);
  emscripten::function("edit", &workbench::Edit);
  emscripten::function("notesOfLines", &workbench::NotesOfLines);
  emscripten::function("view", &workbench::View);
  emscripten::function("noteTitle", &workbench::TitleOfNote);
  emscripten::function("picture", &workbench::Picture);
  emscripten::function("writableLengths", &workbench::WritableLengths);
  emscripten::function("midi", &workbench::Midi);
  emscripten::function("midiOfText", &workbench::MidiOfText);
  emscripten::function("song", &workbench::Song);
  emscripten::function("trace", &workbench::TraceOf);
  emscripten::function("importMidi", &workbench::ImportMidi);
  emscripten::function("warmUp", &workbench::WarmUpOn);
  emscripten::function("midiMessages", &workbench::MidiMessages);
  emscripten::function("soundOf", &workbench::SoundOf);
  emscripten::function("readGain", &workbench::ReadGain);
  emscripten::function("gainFactor", &workbench::GainFactor);
}
