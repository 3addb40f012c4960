#include "song_sources.h"

#include <cstring>
#include <utility>

#include "file_reading.h"
#include "songkit/input.h"
#include "songkit/messages.h"

namespace songkit_python {
namespace {

SongSource Refused(SourceFault fault, std::string message) {
  SongSource source;
  source.fault = fault;
  source.message = std::move(message);
  return source;
}

// "NAME: what" for a named input, "what" alone for one without a name.
std::string Named(std::string_view name, const std::string& what) {
  return name.empty() ? what : songkit::EscapeForMessage(name) + ": " + what;
}

}  // namespace

SongSource SongOfText(std::string_view text, std::string_view name) {
  songkit::AssembleResult assembled = songkit::Assemble(text);
  SongSource source;
  if (!assembled.ok) {
    source.fault = SourceFault::Text;
    source.line = assembled.error.line;
    source.reason = std::move(assembled.error.message);
    source.message = (name.empty() ? "line " : songkit::EscapeForMessage(name) + ":") + std::to_string(source.line) +
                     ": " + source.reason;
    return source;
  }
  source.song = std::move(assembled.bytes);
  source.textLines = std::move(assembled.lines);
  return source;
}

SongSource SongOfMidi(std::span<const std::uint8_t> midi, const songkit::ImportSettings& settings,
                      std::string_view name) {
  songkit::MidiImport imported = songkit::ImportMidi(midi, settings);
  SongSource source;
  source.importReport = std::move(imported.messages);
  if (!imported.ok) {
    source.fault = SourceFault::Midi;
    if (!source.importReport.empty()) {
      source.reason = std::move(source.importReport.back());
      source.importReport.pop_back();
    }
    source.message = Named(name, source.reason);
    return source;
  }
  source.song = std::move(imported.song);
  return source;
}

SongSource SongOfFileBytes(const std::string& path, std::vector<std::uint8_t> bytes) {
  const songkit::FileKind kind = songkit::KindOfFile(path, bytes);
  const std::size_t limit = songkit::LargestFile(kind);
  if (bytes.size() > limit) {
    return Refused(SourceFault::TooLarge, songkit::LargerThanMessage(songkit::EscapeForMessage(path), limit));
  }
  switch (kind) {
    case songkit::FileKind::Text:
      return SongOfText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
    case songkit::FileKind::Midi: {
      songkit::ImportSettings settings;
      settings.fileTitle = songkit::TitleOfFileName(path);
      return SongOfMidi(bytes, settings, path);
    }
    case songkit::FileKind::Song: break;
  }
  SongSource source;
  source.song = std::move(bytes);
  return source;
}

SongSource SongOfFile(const std::string& path) {
  const std::size_t limit = songkit::LargestFileNamed(path);
  FileRead read = ReadFileWhole(path, limit);
  switch (read.end) {
    case ReadEnd::Complete: return SongOfFileBytes(path, std::move(read.bytes));
    case ReadEnd::TooLarge:
      return Refused(SourceFault::TooLarge, songkit::LargerThanMessage(songkit::EscapeForMessage(path), limit));
    case ReadEnd::CannotOpen:
    case ReadEnd::CannotRead: break;
  }
  const bool opened = read.end == ReadEnd::CannotRead;
  SongSource source = Refused(opened ? SourceFault::CannotRead : SourceFault::CannotOpen,
                              Named(path, std::string(opened ? "cannot read: " : "cannot open: ") +
                                              std::strerror(read.errorNumber)));
  source.errorNumber = read.errorNumber;
  return source;
}

}  // namespace songkit_python
