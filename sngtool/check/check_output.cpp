/*
 * Turns the problems of a SongCheck into text on a stream, as plain lines or as one JSON object.
 * Both writers walk the problems in the order given, add each to the caller's counts by its level
 * and write it before wording the next. The JSON writer passes the file name and message through
 * JsonString, which keeps well-formed UTF-8 and escapes other bytes past ASCII one at a time.
 * CountLine words the totals once the writers have run.
 */
#include "check/check_output.h"

#include <cstdio>
#include <ostream>

#include "check/problem_messages.h"

namespace sngtool {
namespace {

void Count(const SongProblem& problem, ProblemCounts* counts) {
  if (LevelOf(problem) == ProblemLevel::Error) {
    ++counts->errors;
  } else {
    ++counts->warnings;
  }
}

std::string Counted(std::int64_t count, std::string_view noun) {
  // Only 1 is singular: 0 gives "0 errors".
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at `at`, or 0 when there is none.
std::size_t Utf8Length(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // C0 and C1 could only begin overlong forms and 80 to BF are continuation bytes, so as leads
  // they all end in the 0 below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // Must come before the second byte is read: a lead byte at the very end has none.
  if (at + length > bytes.size()) return 0;
  const auto second = static_cast<unsigned char>(bytes[at + 1]);
  if (second < low || second > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(bytes[at + i]))) return 0;
  }
  return length;
}

void AppendEscaped(std::string* json, const char* format, unsigned value) {
  // Both formats give six characters for a value up to 0xFF, 7 of these 8 bytes with the ending
  // NUL.
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  *json += text;
}

}  // namespace

std::string JsonString(std::string_view bytes) {
  std::string json = "\"";
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte >= 0x80) {
      const std::size_t length = Utf8Length(bytes, at);
      if (length == 0) {
        AppendEscaped(&json, "\\udc%02x", byte);
        ++at;
      } else {
        json.append(bytes.substr(at, length));
        at += length;
      }
      continue;
    }
    switch (byte) {
      case '"': json += "\\\""; break;
      case '\\': json += "\\\\"; break;
      case '\n': json += "\\n"; break;
      case '\t': json += "\\t"; break;
      case '\r': json += "\\r"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          AppendEscaped(&json, "\\u%04x", byte);
        } else {
          json += static_cast<char>(byte);
        }
    }
    ++at;
  }
  return json + "\"";
}

// Adds to `counts` without clearing it, so one total can run over many inputs.
void WritePlainProblems(std::ostream& out, std::string_view file, const SongCheck& check, ProblemCounts* counts) {
  for (const SongProblem& problem : check.problems) {
    Count(problem, counts);
    std::string line(file);
    if (problem.line != kNoLine) line += ":" + std::to_string(problem.line);
    line += ": ";
    line += LevelName(LevelOf(problem));
    line += ": ";
    line += ProgramName(problem.program);
    line += ": " + ProblemMessage(problem, check.inputFault);
    // Offset 0 is a real place and is shown; only -1 is left out.
    if (problem.offset != kNoOffset) line += " (offset " + std::to_string(problem.offset) + ")";
    out << line << '\n';
  }
}

void WriteJsonProblems(std::ostream& out, std::string_view file, const SongCheck& check, ProblemCounts* counts) {
  out << "{\"file\": " << JsonString(file) << ", \"problems\": [";
  bool first = true;
  for (const SongProblem& problem : check.problems) {
    Count(problem, counts);
    // The separator goes in front, so no comma trails and an empty list stays [].
    std::string object = first ? "{" : ", {";
    first = false;
    object += "\"offset\": " + (problem.offset == kNoOffset ? std::string("null") : std::to_string(problem.offset));
    object += ", \"line\": " + (problem.line == kNoLine ? std::string("null") : std::to_string(problem.line));
    // Level, program and kind are not escaped, so their names must hold no quote, backslash or
    // control byte.
    object += ", \"level\": \"" + std::string(LevelName(LevelOf(problem))) + "\"";
    object += ", \"program\": \"" + std::string(ProgramName(problem.program)) + "\"";
    object += ", \"kind\": \"" + std::string(InfoOf(problem.kind).name) + "\"";
    object += ", \"message\": " + JsonString(ProblemMessage(problem, check.inputFault)) + "}";
    out << object;
  }
  out << "]}\n";
}

std::string CountLine(const ProblemCounts& counts) {
  return Counted(counts.errors, "error") + ", " + Counted(counts.warnings, "warning");
}

}  // namespace sngtool
