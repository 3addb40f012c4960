/*
 * Tells song files, song text and MIDI files apart and gives the size limit for each kind. A known
 * ending in the name decides first, in any mix of cases, and the bytes are looked at only when the
 * name says nothing. The limit can also be had from the name alone, before there are bytes to look
 * at. Nothing here keeps state.
 */
#include "songkit/input.h"

#include <algorithm>
#include <cctype>

#include "core/song_file.h"
#include "songkit/limits.h"

namespace songkit {

// The limit in the public header and the one in core are separate constants, so the build stops if
// they drift apart.
static_assert(kLargestSongInput == static_cast<std::size_t>(core::kLargestSongFile), "the largest song the programs load");
// LargestFileNamed falls back on the song limit for an unknown name, so no other kind may have a
// larger one.
static_assert(kLargestSongInput >= kLargestSongTextInput && kLargestSongInput >= kLargestMidiInput,
              "a song file is the largest input");

namespace {

// `ending` must be in lower case, as only the name's letters are folded. The length test comes
// first because the subtraction from name.end() would otherwise leave the string.
bool EndsWithInAnyCase(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() &&
         std::equal(ending.begin(), ending.end(), name.end() - static_cast<std::ptrdiff_t>(ending.size()),
                    [](char wanted, char given) { return std::tolower(static_cast<unsigned char>(given)) == wanted; });
}

}  // namespace

bool IsSongText(std::span<const std::uint8_t> input) {
  // A single zero byte makes the input a song file, and so does an empty input.
  return !input.empty() && std::find(input.begin(), input.end(), 0) == input.end();
}

std::optional<InputKind> KindOfName(std::string_view name) {
  if (EndsWithInAnyCase(name, ".sng")) return InputKind::Song;
  if (EndsWithInAnyCase(name, ".txt")) return InputKind::Text;
  return std::nullopt;
}

InputKind KindOfInput(std::string_view name, std::span<const std::uint8_t> input) {
  if (const std::optional<InputKind> named = KindOfName(name)) return *named;
  return IsSongText(input) ? InputKind::Text : InputKind::Song;
}

std::optional<FileKind> FileKindOfName(std::string_view name) {
  // Both endings are needed: a name in ".midi" does not end in ".mid".
  if (EndsWithInAnyCase(name, ".mid") || EndsWithInAnyCase(name, ".midi")) return FileKind::Midi;
  if (const std::optional<InputKind> named = KindOfName(name)) {
    return *named == InputKind::Text ? FileKind::Text : FileKind::Song;
  }
  return std::nullopt;
}

bool IsMidiFile(std::span<const std::uint8_t> input) {
  constexpr std::string_view kHeaderChunk = "MThd";
  return input.size() >= kHeaderChunk.size() && std::equal(kHeaderChunk.begin(), kHeaderChunk.end(), input.begin());
}

FileKind KindOfFile(std::string_view name, std::span<const std::uint8_t> input) {
  if (const std::optional<FileKind> named = FileKindOfName(name)) return *named;
  if (IsMidiFile(input)) return FileKind::Midi;
  return IsSongText(input) ? FileKind::Text : FileKind::Song;
}

std::size_t LargestFile(FileKind kind) {
  switch (kind) {
    case FileKind::Song: return kLargestSongInput;
    case FileKind::Text: return kLargestSongTextInput;
    case FileKind::Midi: return kLargestMidiInput;
  }
  return kLargestSongInput;
}

std::size_t LargestFile(InputKind kind) { return LargestFile(kind == InputKind::Text ? FileKind::Text : FileKind::Song); }

std::size_t LargestFileNamed(std::string_view name) {
  const std::optional<FileKind> named = FileKindOfName(name);
  return named ? LargestFile(*named) : kLargestSongInput;
}

std::string TitleOfFileName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Without this test ".." would lose its last dot and come out as ".".
  if (name == "." || name == "..") return std::string(name);
  const std::size_t dot = name.find_last_of('.');
  // "songs/prelude.sng" gives "prelude" and "a.b.sng" gives "a.b"; ".sng" stays whole, as its only
  // dot comes first.
  return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

}  // namespace songkit
