#include "songkit/input.h"

#include <algorithm>
#include <cctype>

#include "song_file.h"
#include "songkit/limits.h"

namespace songkit {

static_assert(kLargestSongInput == static_cast<std::size_t>(core::kLargestSongFile), "the largest song the programs load");

namespace {

bool EndsWithInAnyCase(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() &&
         std::equal(ending.begin(), ending.end(), name.end() - static_cast<std::ptrdiff_t>(ending.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

bool IsSongText(std::span<const std::uint8_t> input) {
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

}  // namespace songkit
