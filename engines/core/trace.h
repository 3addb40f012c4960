#pragma once
// The one stream every trace line goes through. Programs point it at standard
// output (std::cout, which the trace then writes with write(2) itself, bypassing the
// stream's buffer); tests point it at a string stream to read the trace back.
#include <cstddef>
#include <iosfwd>
#include <string_view>

namespace core {

// A null stream makes every trace call do nothing. Trace lines are buffered: setting a
// stream hands the old one what it was given, and forgets any earlier write failure.
void SetTraceStream(std::ostream* stream);
std::ostream* TraceStream();

// A trace that goes to a caller's function instead of a stream: `write` takes each
// block in order and returns 0, or the errno value of a failure, after which the trace
// takes nothing more (TraceWriteError returns it).
struct TraceSink {
  void* context;
  int (*write)(void* context, const char* bytes, std::size_t length);
};

// Where the trace goes: a sink when its `write` is set, else the stream.
struct TraceTarget {
  std::ostream* stream;
  TraceSink sink;
};

// As SetTraceStream, for a sink; CurrentTraceTarget and SetTraceTarget save and restore
// either kind.
void SetTraceSink(TraceSink sink);
TraceTarget CurrentTraceTarget();
void SetTraceTarget(TraceTarget target);

// The state the inline functions below read; only trace.cpp writes it.
namespace trace_state {
extern bool on;            // a stream is set and no write has failed
extern char* cursor;       // the first free byte of the trace buffer
extern std::size_t room;   // bytes free from there
}  // namespace trace_state

// True while trace lines go somewhere: callers may skip work that only feeds them.
inline bool TraceOn() { return trace_state::on; }

// Formats as printf does, for the conversions the trace lines use (%d, %u, %x with a
// width and the 0 flag, %s with a width, %c, %p and %%), without printf's machinery.
[[gnu::format(printf, 1, 2)]] void Trace(const char* format, ...);
void TraceText(const char* text, std::size_t length);
// Hands everything traced so far to the stream and flushes it.
void TraceFlush();

// The errno value of the first trace write or flush that failed (EIO when the
// stream gave no reason); 0 while all went through. Once one fails the stream
// takes nothing more, so the programs report it after their final flush.
int TraceWriteError();


// One trace line built piece by piece, for the hot lines: the same text as their printf
// format gives, with no format to read, written straight into the trace buffer.
// StartTraceLine gives room for kTraceLineRoom characters; a piece that would not fit
// is left out (no line of ours comes near). EndTraceLine keeps what was written.
inline constexpr std::size_t kTraceLineRoom = 256;

struct TraceLine {
  char* text;
  std::size_t length;
};

// Makes room for a line in the trace buffer by writing out what it holds.
void MakeRoomForTraceLine();
char* ScratchTraceLine();

inline TraceLine StartTraceLine() {
  if (!trace_state::on) return TraceLine{ScratchTraceLine(), 0};  // written, never kept
  if (trace_state::room < kTraceLineRoom) MakeRoomForTraceLine();
  return TraceLine{trace_state::cursor, 0};
}

inline void EndTraceLine(const TraceLine& line) {
  if (!trace_state::on || line.text != trace_state::cursor) return;
  trace_state::cursor += line.length;
  trace_state::room -= line.length;
}

// Inline, so that the pieces of a line are copied without calls.
inline void AddText(TraceLine& line, std::string_view text) {
  if (text.size() > kTraceLineRoom - line.length) return;
  __builtin_memcpy(line.text + line.length, text.data(), text.size());
  line.length += text.size();
}

// As %d, right-aligned in `width` columns, written in place.
inline void AddDecimal(TraceLine& line, int value, int width = 0) {
  // Negative values through their unsigned magnitude, so that INT_MIN needs no care.
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  std::size_t digits = 1;
  for (unsigned rest = magnitude / 10; rest != 0; rest /= 10) ++digits;
  const std::size_t signed_ = digits + (value < 0 ? 1 : 0);
  const std::size_t total = signed_ > static_cast<std::size_t>(width) ? signed_ : static_cast<std::size_t>(width);
  if (total > kTraceLineRoom - line.length) return;
  char* at = line.text + line.length + total;
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--at = '-';
  while (at > line.text + line.length) *--at = ' ';
  line.length += total;
}

// As %0Nx with N = `digits` (at least that many, more when the value needs them), in place.
inline void AddHex(TraceLine& line, unsigned value, int digits) {
  std::size_t needed = 1;
  for (unsigned rest = value >> 4; rest != 0; rest >>= 4) ++needed;
  const std::size_t total = needed > static_cast<std::size_t>(digits) ? needed : static_cast<std::size_t>(digits);
  if (total > kTraceLineRoom - line.length) return;
  char* at = line.text + line.length + total;
  do {
    *--at = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (at > line.text + line.length) *--at = '0';
  line.length += total;
}

// PREFIX, the number in decimal, SUFFIX: the form of the hottest lines, with no format to read.
inline void TraceLineWithNumber(std::string_view prefix, int value, std::string_view suffix) {
  if (!TraceOn()) return;
  TraceLine line = StartTraceLine();
  AddText(line, prefix);
  AddDecimal(line, value);
  AddText(line, suffix);
  EndTraceLine(line);
}

}  // namespace core
