#include "core/stream_tokens.h"

#include <cstring>

namespace core {

std::int32_t DurationTicks(std::int32_t durationCode) {
  if (durationCode < 0 || durationCode >= kDurationCodeCount) return 0;
  return DurationTable[durationCode].ticks;
}

const char* DurationName(std::int32_t durationCode) {
  if (durationCode < 0 || durationCode >= kDurationCodeCount) return "NA";
  return DurationTable[durationCode].name;
}

const char* KeySignatureName(std::int32_t keyCode) {
  if (keyCode < 0 || keyCode >= kKeyCodeCount) return "ERROR";
  return KeySignatureNames[keyCode];
}

const char* TimeSignatureName(std::int32_t timeCode) {
  if (timeCode < 0 || timeCode >= kTimeCodeCount) return "NA";
  return TimeSignatureNames[timeCode];
}

std::optional<TimeSignatureMeter> TimeSignatureMeterOf(std::int32_t timeCode) {
  if (timeCode < 0 || timeCode >= kTimeCodeCount || TimeSignatureMeters[timeCode].numerator == 0) return std::nullopt;
  return TimeSignatureMeters[timeCode];
}

namespace {

// The text of every note number, "%s%d" of its name and octave, made once.
struct NoteTexts {
  char text[128][kNoteNameSize];
  std::uint8_t length[128];
};

constexpr NoteTexts MakeNoteTexts() {
  NoteTexts texts{};
  for (std::int32_t number = 0; number < 128; ++number) {
    std::uint8_t length = 0;
    for (const char* name = NoteNames[number % 12]; *name != '\0'; ++name) texts.text[number][length++] = *name;
    const std::int32_t octave = number / 12;
    if (octave >= 10) texts.text[number][length++] = static_cast<char>('0' + octave / 10);
    texts.text[number][length++] = static_cast<char>('0' + octave % 10);
    texts.length[number] = length;
  }
  return texts;
}

constexpr NoteTexts kNoteTexts = MakeNoteTexts();

}  // namespace

void NoteName(char* buffer, std::size_t bufferSize, std::int32_t note) {
  if (bufferSize == 0) return;
  // Callers pass 0..127; the mask keeps the table index in range whatever they pass.
  const std::int32_t number = note & kNoteMask;
  std::size_t length = kNoteTexts.length[number];
  if (length >= bufferSize) length = bufferSize - 1;  // cut to the buffer, as snprintf would
  std::memcpy(buffer, kNoteTexts.text[number], length);
  buffer[length] = '\0';
}

const char* NoteName(std::int32_t note) {
  // One buffer for each thread, so that threads never write each other's.
  thread_local char text[kNoteNameSize];
  NoteName(text, sizeof text, note);
  return text;
}

}  // namespace core
