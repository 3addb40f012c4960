#include "trace.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace core {

// Trace lines gather in one buffer and reach the stream in large blocks, or when a
// program flushes: one write for each flush it asks for, and one for each full buffer.
namespace {
constexpr std::size_t kTraceBufferSize = std::size_t{1} << 18;
// A sink keeps what it is given itself: a quarter of the buffer is used, and the rest of
// it is never touched and takes no memory.
constexpr std::size_t kSinkBufferSize = kTraceBufferSize / 4;
char traceBuffer[kTraceBufferSize];
std::size_t bufferSize = kTraceBufferSize;
std::ostream* traceStream = &std::cout;
TraceSink traceSink{nullptr, nullptr};
int writeError = 0;
}  // namespace

namespace trace_state {
bool on = true;
char* cursor = traceBuffer;
std::size_t room = kTraceBufferSize;
}  // namespace trace_state

namespace {

std::size_t Buffered() { return static_cast<std::size_t>(trace_state::cursor - traceBuffer); }

void EmptyBuffer() {
  trace_state::cursor = traceBuffer;
  trace_state::room = bufferSize;
}

bool HasTarget() { return traceStream != nullptr || traceSink.write != nullptr; }

void UpdateOn() { trace_state::on = HasTarget() && writeError == 0; }

// Keeps the reason of the first failure: errno is still the failed write's here. A
// stream without a buffer is a stream that discards on purpose, not a failure.
void NoteWriteFailure(int errorNumber) {
  if (writeError == 0 && !traceStream->good() && traceStream->rdbuf() != nullptr) {
    writeError = errorNumber != 0 ? errorNumber : EIO;
    UpdateOn();
  }
}

// Standard output is written with write(2) itself: no layer between the trace buffer
// and the descriptor, so each flush the programs ask for is one system call.
void WriteToStandardOutput(const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(STDOUT_FILENO, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      writeError = errno != 0 ? errno : EIO;
      UpdateOn();
      return;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

void WriteToStream(const char* bytes, std::size_t length) {
  if (writeError != 0) return;  // once a write has failed the stream takes nothing more
  if (traceSink.write != nullptr) {
    if (const int failure = traceSink.write(traceSink.context, bytes, length); failure != 0) {
      writeError = failure;
      UpdateOn();
    }
    return;
  }
  if (traceStream == &std::cout) {
    WriteToStandardOutput(bytes, length);
    return;
  }
  errno = 0;
  traceStream->write(bytes, static_cast<std::streamsize>(length));
  NoteWriteFailure(errno);
}

void WriteBuffered() {
  if (Buffered() > 0 && HasTarget()) WriteToStream(traceBuffer, Buffered());
  EmptyBuffer();
}

void Put(const char* text, std::size_t length) {
  if (length > trace_state::room) {
    WriteBuffered();
    if (length > bufferSize) {
      WriteToStream(text, length);
      return;
    }
  }
  std::memcpy(trace_state::cursor, text, length);
  trace_state::cursor += length;
  trace_state::room -= length;
}

void PutPadded(const char* text, std::size_t length, int width, char pad) {
  static constexpr char kPads[] = "                                ";
  static constexpr char kZeros[] = "00000000000000000000000000000000";
  for (int missing = width - static_cast<int>(length); missing > 0;) {
    const int now = missing < 32 ? missing : 32;
    Put(pad == '0' ? kZeros : kPads, static_cast<std::size_t>(now));
    missing -= now;
  }
  Put(text, length);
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

void PutDecimal(int value, int width) {
  char digits[16];
  char* const end = digits + sizeof digits;
  // Negative values through their unsigned magnitude, so that INT_MIN needs no care.
  char* at = Digits(value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value), 10, end);
  if (value < 0) *--at = '-';
  PutPadded(at, static_cast<std::size_t>(end - at), width, ' ');
}

void PutUnsigned(unsigned value, unsigned base, int width, char pad) {
  char digits[16];
  char* const end = digits + sizeof digits;
  char* at = Digits(value, base, end);
  PutPadded(at, static_cast<std::size_t>(end - at), width, pad);
}

}  // namespace

void SetTraceTarget(TraceTarget target) {
  // What the old target was given reaches it before the new one takes over.
  WriteBuffered();
  traceStream = target.sink.write != nullptr ? nullptr : target.stream;
  traceSink = target.sink;
  bufferSize = target.sink.write != nullptr ? kSinkBufferSize : kTraceBufferSize;
  EmptyBuffer();
  writeError = 0;
  UpdateOn();
  // Whatever std::cout holds goes out before the trace, which bypasses it.
  if (traceStream == &std::cout) std::cout.flush();
}

void SetTraceStream(std::ostream* stream) { SetTraceTarget(TraceTarget{stream, TraceSink{nullptr, nullptr}}); }

void SetTraceSink(TraceSink sink) { SetTraceTarget(TraceTarget{nullptr, sink}); }

TraceTarget CurrentTraceTarget() { return TraceTarget{traceStream, traceSink}; }

std::ostream* TraceStream() { return traceStream; }

// The conversions the trace lines use, as printf does them: %d, %u, %x with a width
// and the 0 flag, %s with a width (right-aligned), %c, %p and %%.
void Trace(const char* format, ...) {
  // Silent runs, and runs whose output has already failed, skip the formatting too.
  if (!TraceOn()) return;
  va_list args;
  va_start(args, format);
  const char* at = format;
  for (;;) {
    const char* literal = at;
    at = std::strchr(at, '%');
    if (at == nullptr) at = literal + std::strlen(literal);
    if (at != literal) Put(literal, static_cast<std::size_t>(at - literal));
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
      case 'i': PutDecimal(va_arg(args, int), width); break;
      case 'u': PutUnsigned(va_arg(args, unsigned), 10, width, pad); break;
      case 'x': PutUnsigned(va_arg(args, unsigned), 16, width, pad); break;
      case 's': {
        const char* text = va_arg(args, const char*);
        if (text == nullptr) text = "(null)";
        PutPadded(text, std::strlen(text), width, ' ');
        break;
      }
      case 'c': {
        const char c = static_cast<char>(va_arg(args, int));
        PutPadded(&c, 1, width, ' ');
        break;
      }
      case 'p': {
        char pointer[32];
        const int length = std::snprintf(pointer, sizeof pointer, "%p", va_arg(args, void*));
        if (length > 0) PutPadded(pointer, static_cast<std::size_t>(length), width, ' ');
        break;
      }
      case '%': Put("%", 1); break;
      default:  // an unknown conversion is printed as it stands
        Put(conversion, static_cast<std::size_t>(at - conversion) + (*at != '\0' ? 1 : 0));
        break;
    }
    if (*at == '\0') break;
    ++at;
  }
  va_end(args);
}

void MakeRoomForTraceLine() { WriteBuffered(); }

char* ScratchTraceLine() {
  static char scratch[kTraceLineRoom];
  return scratch;
}

void TraceText(const char* text, std::size_t length) {
  if (TraceOn()) Put(text, length);
}

void TraceFlush() {
  if (!TraceOn()) return;
  WriteBuffered();
  if (writeError != 0 || traceStream == nullptr || traceStream == &std::cout) return;
  errno = 0;
  traceStream->flush();
  NoteWriteFailure(errno);
}

int TraceWriteError() { return writeError; }

}  // namespace core
