#pragma once
// What an input is: a song file, or a song text to be assembled first; and, for the faces
// that open any file (the workbench page, the Python module), a Standard MIDI File to be
// imported.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace songkit {

enum class InputKind : std::uint8_t { Song, Text };

// A song text holds no NUL byte, and a song file always does: its header keeps bytes no
// program reads, the title's end, the high bytes of the header words. So bytes that are
// not empty and hold no NUL byte read as a song text.
bool IsSongText(std::span<const std::uint8_t> input);

// The kind a name tells: a name ending in ".sng" is a song file whatever its bytes (the
// programs read any bytes as a song), one ending in ".txt" a song text, in any letter
// case; any other name tells none.
std::optional<InputKind> KindOfName(std::string_view name);

// The kind of an input by its name first, else by IsSongText (standard input too: its
// name is empty).
InputKind KindOfInput(std::string_view name, std::span<const std::uint8_t> input);

// A file as a face opens it: a song file, a song text, or a Standard MIDI File.
enum class FileKind : std::uint8_t { Song, Text, Midi };

// The kind a name tells: ".mid" and ".midi" a MIDI file, in any letter case, else as
// KindOfName; any other name tells none.
std::optional<FileKind> FileKindOfName(std::string_view name);

// Bytes that begin with a Standard MIDI File's header chunk, "MThd".
bool IsMidiFile(std::span<const std::uint8_t> input);

// The kind of a file by its name first; where the name tells none, a MIDI file by its
// header chunk, else a song text or a song file as KindOfInput tells them.
FileKind KindOfFile(std::string_view name, std::span<const std::uint8_t> input);

// The most bytes a file of `kind` may hold, as the commands read it (limits.h).
std::size_t LargestFile(FileKind kind);
std::size_t LargestFile(InputKind kind);

// The most bytes to read of a file named `name` before its bytes tell its kind: the limit
// of the kind its name tells, else the largest of all (the bytes read then tell the kind,
// whose own limit holds).
std::size_t LargestFileNamed(std::string_view name);

// The title an import gives a song whose MIDI file names none: the file's name without
// its folder and its extension ("music/blues.mid" gives "blues", ".hidden" stays
// ".hidden"). Standard input has no name: give it an empty one.
std::string TitleOfFileName(std::string_view path);

}  // namespace songkit
