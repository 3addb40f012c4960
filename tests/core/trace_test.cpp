// The trace's own formatting against snprintf, which the trace lines were written for.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "core/trace.h"
#include "trace_capture.h"

namespace {

using testing_support::TraceCapture;

// Gives the expected text straight from snprintf. Text beyond 511 characters would be cut, so what
// is formatted here must stay shorter.
template <typename... Args>
std::string Printf(const char* format, Args... args) {
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

TEST(Trace, FormatsAsPrintfDoes) {
  // Many values sit where a field width is reached or passed, such as 9 and 10 for %2d, and the
  // last two are the ends of int. As unsigned, -1 prints ffffffff even under %02x, since a width
  // is a minimum.
  const int numbers[] = {0, 1, -1, 7, 9, 10, 42, -42, 99, 100, 127, 255, -128, 1000, -1001, 65535, INT_MAX, INT_MIN};
  TraceCapture capture;
  for (const int n : numbers) {
    const auto u = static_cast<unsigned>(n);
    core::Trace(capture.Output(), "Ticks = %d|%2d|%u\n", n, n, u);
    // Take also empties the capture, so each comparison sees just the line written before it.
    EXPECT_EQ(capture.Take(), Printf("Ticks = %d|%2d|%u\n", n, n, u));
    core::Trace(capture.Output(), "%02x %04x %08x %x\n", u, u, u, u);
    EXPECT_EQ(capture.Take(), Printf("%02x %04x %08x %x\n", u, u, u, u));
  }
  // %20s pads short texts on the left and prints longer ones in full.
  const char* texts[] = {"", "C#5", "Dotted Sixteenth", "a name that is longer than twenty"};
  for (const char* text : texts) {
    core::Trace(capture.Output(), "[%s] [%20s] %c%%\n", text, text, 'x');
    EXPECT_EQ(capture.Take(), Printf("[%s] [%20s] %c%%\n", text, text, 'x'));
  }
  core::Trace(capture.Output(), "Measure Bar");
  EXPECT_EQ(capture.Take(), "Measure Bar");
}

TEST(Trace, LinesBuiltPieceByPieceAreWhatTheirFormatsGive) {
  // The fixed seed gives the same 2000 cases on each run.
  std::mt19937 random(5);
  TraceCapture capture;
  for (int i = 0; i < 2000; ++i) {
    // Shifting right by 0 to 30 bits mixes long and short numbers, and a negative value keeps its
    // sign.
    const int value = static_cast<int>(random()) >> (random() % 31);
    const unsigned hex = static_cast<unsigned>(random()) >> (random() % 32);
    core::TraceLine line = core::StartTraceLine(capture.Output());
    core::AddDecimal(line, value, 2);
    core::AddText(line, "::");
    core::AddDecimal(line, -value);
    core::AddText(line, " ");
    core::AddHex(line, hex, 8);
    core::AddText(line, " ");
    core::AddHex(line, hex, 2);
    core::AddText(line, "\n");
    core::EndTraceLine(line);
    core::TraceLineWithNumber(capture.Output(), "Ticks = ", value, " *\n");
    EXPECT_EQ(capture.Take(), Printf("%2d::%d %08x %02x\nTicks = %d *\n", value, -value, hex, hex, value));
  }
}

// Lines are buffered: each reaches a new stream or a flush in order, none is lost.
TEST(Trace, BufferedLinesReachTheirStreamInOrder) {
  std::ostringstream first, second;
  core::TraceOutput trace;
  core::OpenTrace(&trace, core::TraceTarget{&first, core::TraceSink{nullptr, nullptr}});
  std::string expected;
  for (int i = 0; i < 100000; ++i) {  // more than the buffer holds
    core::TraceLineWithNumber(&trace, "line ", i, "\n");
    expected += "line " + std::to_string(i) + "\n";
  }
  // No flush comes before this close, so CloseTrace itself must write out the lines still buffered
  // before the same TraceOutput moves to the second stream.
  core::CloseTrace(&trace);
  core::OpenTrace(&trace, core::TraceTarget{&second, core::TraceSink{nullptr, nullptr}});
  core::Trace(&trace, "after the switch\n");
  core::TraceFlush(&trace);
  core::CloseTrace(&trace);
  EXPECT_EQ(first.str(), expected);
  EXPECT_EQ(second.str(), "after the switch\n");
}

}  // namespace
