/*
 * Turns a text, a MIDI file or a file of unknown kind into a SongSource, which holds either the
 * song's bytes or a fault with its message. SongOfFile reads the file and passes its bytes to
 * SongOfFileBytes, which settles the kind and hands over to SongOfText or SongOfMidi, or keeps the
 * bytes as the song. Refusals are built by Refused, and callers must look at the fault before they
 * use the song.
 */
#include "song_sources.h"

#include <cstring>
#include <utility>

#include "file_reading.h"
#include "songkit/input.h"
#include "songkit/messages.h"

namespace songkit_python {
namespace {

// The fault as the commands write it, named after the input when it has a name.
SongSource Refused(SourceFault fault, songkit::SongFault reason, std::string_view name) {
  SongSource source;
  source.fault = fault;
  // Formatted before the next line moves the reason away.
  source.message = songkit::FaultMessage(reason, name.empty() ? std::string() : songkit::EscapeForMessage(name));
  source.reason = std::move(reason);
  return source;
}

}  // namespace

SongSource SongOfText(std::string_view text, std::string_view name) {
  songkit::AssembleResult assembled = songkit::Assemble(text);
  if (assembled.fault) return Refused(SourceFault::Text, std::move(*assembled.fault), name);
  SongSource source;
  source.song = std::move(assembled.bytes);
  source.textLines = std::move(assembled.lines);
  return source;
}

SongSource SongOfMidi(std::span<const std::uint8_t> midi, const songkit::ImportSettings& settings,
                      std::string_view name) {
  songkit::MidiImport imported = songkit::ImportMidi(midi, settings);
  SongSource source = imported.fault ? Refused(SourceFault::Midi, std::move(*imported.fault), name) : SongSource{};
  // Moved before the fault is looked at, so a failed import still hands back the lines it wrote.
  source.importReport = std::move(imported.messages);
  if (source.fault != SourceFault::None) return source;
  source.song = std::move(imported.song);
  return source;
}

SongSource SongOfFileBytes(const std::string& path, std::vector<std::uint8_t> bytes) {
  const songkit::FileKind kind = songkit::KindOfFile(path, bytes);
  const std::size_t limit = songkit::LargestFile(kind);
  // The read was limited by the name alone; the kind found from the bytes may have a smaller
  // limit, and callers may pass bytes that were never read under one.
  if (bytes.size() > limit) {
    return Refused(SourceFault::TooLarge, songkit::LargerThanLimit(limit), path);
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
    case ReadEnd::TooLarge: return Refused(SourceFault::TooLarge, songkit::LargerThanLimit(limit), path);
    case ReadEnd::CannotOpen:
    case ReadEnd::CannotRead: break;
  }
  // Only the two system errors get here. The error number is kept beside the message so that the
  // caller can raise a matching OSError.
  const bool opened = read.end == ReadEnd::CannotRead;
  SongSource source =
      Refused(opened ? SourceFault::CannotRead : SourceFault::CannotOpen,
              songkit::SongFault{std::string(opened ? "cannot read: " : "cannot open: ") + std::strerror(read.errorNumber)},
              path);
  source.errorNumber = read.errorNumber;
  return source;
}

}  // namespace songkit_python
