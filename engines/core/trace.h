#pragma once
// Where a run's trace lines go. Each run holds its own trace output (the programs' on
// standard output, a test's on a string stream, the library's on a caller's sink) and
// reaches it through its song context, so runs on many threads never share one. A null
// output traces nothing: the silent runs of the library pass none.
#include <cstddef>
#include <iosfwd>
#include <string_view>

namespace core {

// A trace that goes to a caller's function instead of a stream: `write` takes each
// block in order and returns 0, or the errno value of a failure, after which the trace
// takes nothing more (TraceWriteError returns it).
struct TraceSink {
  void* context;
  int (*write)(void* context, const char* bytes, std::size_t length);
};

// Where the trace goes: a sink when its `write` is set, else the stream. A null stream
// traces nothing.
struct TraceTarget {
  std::ostream* stream;
  TraceSink sink;
};

// Room for one trace line built piece by piece (see StartTraceLine).
inline constexpr std::size_t kTraceLineRoom = 256;

// One run's trace: its target and the buffer its lines gather in, to reach the target in
// large blocks, or when the run flushes: one write for each flush it asks for, and one for
// each full buffer. Only the functions below touch the fields.
struct TraceOutput {
  bool on;            // a target is set and no write has failed
  char* cursor;       // the first free byte of the buffer
  std::size_t room;   // bytes free from there
  char* buffer;
  std::size_t bufferSize;
  bool bufferAllocated;  // false: the buffer is `reserve`, memory for a larger one ran out
  std::ostream* stream;
  TraceSink sink;
  int writeError;
  char reserve[2 * kTraceLineRoom];
};

// Starts `trace` towards `target`, with a buffer of its own. Whatever std::cout holds is
// flushed first when the target is std::cout, which the trace writes with write(2) itself.
void OpenTrace(TraceOutput* trace, TraceTarget target);
// Hands the target what is buffered (as TraceFlush) and releases the buffer; the write
// error stays readable.
void CloseTrace(TraceOutput* trace);

// True while trace lines go somewhere: callers may skip work that only feeds them.
inline bool TraceOn(const TraceOutput* trace) { return trace != nullptr && trace->on; }

// Formats as printf does, for the conversions the trace lines use (%d, %u, %x with a
// width and the 0 flag, %s with a width, %c, %p and %%), without printf's machinery.
[[gnu::format(printf, 2, 3)]] void Trace(TraceOutput* trace, const char* format, ...);
void TraceText(TraceOutput* trace, const char* text, std::size_t length);
// Hands everything traced so far to the target and flushes a stream.
void TraceFlush(TraceOutput* trace);

// The errno value of the first trace write or flush that failed (EIO when the
// stream gave no reason); 0 while all went through, and for a null output. Once one
// fails the target takes nothing more, so the programs report it after their final flush.
int TraceWriteError(const TraceOutput* trace);


// One trace line built piece by piece, for the hot lines: the same text as their printf
// format gives, with no format to read, written straight into the trace buffer.
// StartTraceLine gives room for kTraceLineRoom characters; a piece that would not fit
// is left out (no line of ours comes near). EndTraceLine keeps what was written.
struct TraceLine {
  TraceOutput* trace;
  char* text;
  std::size_t length;
};

// Makes room for a line in the trace buffer by writing out what it holds.
void MakeRoomForTraceLine(TraceOutput* trace);

// Only while TraceOn(trace): a line needs a buffer to be built in.
inline TraceLine StartTraceLine(TraceOutput* trace) {
  if (trace->room < kTraceLineRoom) MakeRoomForTraceLine(trace);
  return TraceLine{trace, trace->cursor, 0};
}

inline void EndTraceLine(const TraceLine& line) {
  TraceOutput* trace = line.trace;
  if (!trace->on || line.text != trace->cursor) return;
  trace->cursor += line.length;
  trace->room -= line.length;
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
inline void TraceLineWithNumber(TraceOutput* trace, std::string_view prefix, int value, std::string_view suffix) {
  if (!TraceOn(trace)) return;
  TraceLine line = StartTraceLine(trace);
  AddText(line, prefix);
  AddDecimal(line, value);
  AddText(line, suffix);
  EndTraceLine(line);
}

}  // namespace core
