#pragma once
// One parsed event of the stream, the payload of a list bucket. A group of
// events is represented by its first event; the rest hang off nextInGroup.
#include <cstdint>

namespace core {

inline constexpr std::int32_t kNoteEvent = 0;
inline constexpr std::int32_t kControlEvent = 1;

struct EventFlags {
  std::uint32_t rest : 1;
  std::uint32_t tieBegin : 1;
  std::uint32_t tieEnd : 1;
  std::uint32_t : 1;
  std::uint32_t accent : 1;
};

struct SEVENT {
  std::int32_t kind;
  SEVENT* nextInGroup;
  std::int32_t code;   // note number, or the control token's byte
  std::int32_t value;  // duration code, or the control operand as converted
  std::int32_t track;  // track nibble minus 1 for notes, 0 for control events
  EventFlags flags;
};

}  // namespace core
