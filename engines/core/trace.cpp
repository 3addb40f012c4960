#include "core/trace.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace core {

namespace {
constexpr std::size_t kStreamBufferSize = std::size_t{1} << 18;
// A sink keeps what it is given itself: a quarter of a stream's buffer is enough.
constexpr std::size_t kSinkBufferSize = kStreamBufferSize / 4;

std::size_t Buffered(const TraceOutput* trace) { return static_cast<std::size_t>(trace->cursor - trace->buffer); }

void EmptyBuffer(TraceOutput* trace) {
  trace->cursor = trace->buffer;
  trace->room = trace->bufferSize;
}

bool HasTarget(const TraceOutput* trace) { return trace->stream != nullptr || trace->sink.write != nullptr; }

void UpdateOn(TraceOutput* trace) { trace->on = HasTarget(trace) && trace->writeError == 0; }

void NoteFailure(TraceOutput* trace, int errorNumber) {
  trace->writeError = errorNumber != 0 ? errorNumber : EIO;
  UpdateOn(trace);
}

// Keeps the reason of the first failure: errno is still the failed write's here. A
// stream without a buffer is a stream that discards on purpose, not a failure.
void NoteStreamFailure(TraceOutput* trace, int errorNumber) {
  if (trace->writeError == 0 && !trace->stream->good() && trace->stream->rdbuf() != nullptr) {
    NoteFailure(trace, errorNumber);
  }
}

// Standard output is written with write(2) itself: no layer between the trace buffer
// and the descriptor, so each flush the programs ask for is one system call.
void WriteToStandardOutput(TraceOutput* trace, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(STDOUT_FILENO, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      NoteFailure(trace, errno);
      return;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

void WriteToTarget(TraceOutput* trace, const char* bytes, std::size_t length) {
  if (trace->writeError != 0) return;  // once a write has failed the target takes nothing more
  if (trace->sink.write != nullptr) {
    if (const int failure = trace->sink.write(trace->sink.context, bytes, length); failure != 0) {
      NoteFailure(trace, failure);
    }
    return;
  }
  if (trace->stream == &std::cout) {
    WriteToStandardOutput(trace, bytes, length);
    return;
  }
  errno = 0;
  trace->stream->write(bytes, static_cast<std::streamsize>(length));
  NoteStreamFailure(trace, errno);
}

void WriteBuffered(TraceOutput* trace) {
  if (Buffered(trace) > 0 && HasTarget(trace)) WriteToTarget(trace, trace->buffer, Buffered(trace));
  EmptyBuffer(trace);
}

void Put(TraceOutput* trace, const char* text, std::size_t length) {
  if (length > trace->room) {
    WriteBuffered(trace);
    if (length > trace->bufferSize) {
      WriteToTarget(trace, text, length);
      return;
    }
  }
  std::memcpy(trace->cursor, text, length);
  trace->cursor += length;
  trace->room -= length;
}

void PutPadded(TraceOutput* trace, const char* text, std::size_t length, int width, char pad) {
  static constexpr char kPads[] = "                                ";
  static constexpr char kZeros[] = "00000000000000000000000000000000";
  for (int missing = width - static_cast<int>(length); missing > 0;) {
    const int now = missing < 32 ? missing : 32;
    Put(trace, pad == '0' ? kZeros : kPads, static_cast<std::size_t>(now));
    missing -= now;
  }
  Put(trace, text, length);
}

// The digits of `value` in `base`, at the end of `digits`; returns where they start.
char* Digits(unsigned value, unsigned base, char* end) {
  char* at = end;
  do {
    *--at = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0);
  return at;
}

void PutDecimal(TraceOutput* trace, int value, int width) {
  char digits[16];
  char* const end = digits + sizeof digits;
  // Negative values through their unsigned magnitude, so that INT_MIN needs no care.
  char* at = Digits(value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value), 10, end);
  if (value < 0) *--at = '-';
  PutPadded(trace, at, static_cast<std::size_t>(end - at), width, ' ');
}

void PutUnsigned(TraceOutput* trace, unsigned value, unsigned base, int width, char pad) {
  char digits[16];
  char* const end = digits + sizeof digits;
  char* at = Digits(value, base, end);
  PutPadded(trace, at, static_cast<std::size_t>(end - at), width, pad);
}

}  // namespace

void OpenTrace(TraceOutput* trace, TraceTarget target) {
  trace->stream = target.sink.write != nullptr ? nullptr : target.stream;
  trace->sink = target.sink;
  trace->writeError = 0;
  trace->buffer = nullptr;
  trace->bufferSize = 0;
  trace->bufferAllocated = false;
  if (HasTarget(trace)) {
    const std::size_t wanted = trace->sink.write != nullptr ? kSinkBufferSize : kStreamBufferSize;
    trace->buffer = static_cast<char*>(std::malloc(wanted));
    trace->bufferAllocated = trace->buffer != nullptr;
    // Short of memory the trace goes out in small blocks: the same bytes, more writes.
    if (trace->bufferAllocated) {
      trace->bufferSize = wanted;
    } else {
      trace->buffer = trace->reserve;
      trace->bufferSize = sizeof trace->reserve;
    }
  }
  EmptyBuffer(trace);
  UpdateOn(trace);
  // Whatever std::cout holds goes out before the trace, which bypasses it.
  if (trace->stream == &std::cout) std::cout.flush();
}

void CloseTrace(TraceOutput* trace) {
  TraceFlush(trace);
  if (trace->bufferAllocated) std::free(trace->buffer);
  trace->buffer = nullptr;
  trace->bufferSize = 0;
  trace->bufferAllocated = false;
  trace->stream = nullptr;
  trace->sink = TraceSink{nullptr, nullptr};
  EmptyBuffer(trace);
  UpdateOn(trace);
}

// The conversions the trace lines use, as printf does them: %d, %u, %x with a width
// and the 0 flag, %s with a width (right-aligned), %c, %p and %%.
void Trace(TraceOutput* trace, const char* format, ...) {
  // Silent runs, and runs whose output has already failed, skip the formatting too.
  if (!TraceOn(trace)) return;
  va_list args;
  va_start(args, format);
  const char* at = format;
  for (;;) {
    const char* literal = at;
    at = std::strchr(at, '%');
    if (at == nullptr) at = literal + std::strlen(literal);
    if (at != literal) Put(trace, literal, static_cast<std::size_t>(at - literal));
    if (*at == '\0') break;
    const char* conversion = at++;
    char pad = ' ';
    if (*at == '0') {
      pad = '0';
      ++at;
    }
    int width = 0;
    while (*at >= '0' && *at <= '9') width = width * 10 + (*at++ - '0');
    switch (*at) {
      case 'd':
      case 'i': PutDecimal(trace, va_arg(args, int), width); break;
      case 'u': PutUnsigned(trace, va_arg(args, unsigned), 10, width, pad); break;
      case 'x': PutUnsigned(trace, va_arg(args, unsigned), 16, width, pad); break;
      case 's': {
        const char* text = va_arg(args, const char*);
        if (text == nullptr) text = "(null)";
        PutPadded(trace, text, std::strlen(text), width, ' ');
        break;
      }
      case 'c': {
        const char c = static_cast<char>(va_arg(args, int));
        PutPadded(trace, &c, 1, width, ' ');
        break;
      }
      case 'p': {
        char pointer[32];
        const int length = std::snprintf(pointer, sizeof pointer, "%p", va_arg(args, void*));
        if (length > 0) PutPadded(trace, pointer, static_cast<std::size_t>(length), width, ' ');
        break;
      }
      case '%': Put(trace, "%", 1); break;
      default:  // an unknown conversion is printed as it stands
        Put(trace, conversion, static_cast<std::size_t>(at - conversion) + (*at != '\0' ? 1 : 0));
        break;
    }
    if (*at == '\0') break;
    ++at;
  }
  va_end(args);
}

void MakeRoomForTraceLine(TraceOutput* trace) { WriteBuffered(trace); }

void TraceText(TraceOutput* trace, const char* text, std::size_t length) {
  if (TraceOn(trace)) Put(trace, text, length);
}

void TraceFlush(TraceOutput* trace) {
  if (!TraceOn(trace)) return;
  WriteBuffered(trace);
  if (trace->writeError != 0 || trace->stream == nullptr || trace->stream == &std::cout) return;
  errno = 0;
  trace->stream->flush();
  NoteStreamFailure(trace, errno);
}

int TraceWriteError(const TraceOutput* trace) { return trace != nullptr ? trace->writeError : 0; }

}  // namespace core
