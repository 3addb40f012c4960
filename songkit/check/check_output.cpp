#include "songkit/check.h"

#include <cstdio>
#include <ostream>


namespace songkit {
namespace {

void Count(const SongProblem& problem, ProblemCounts* counts) {
  if (LevelOf(problem) == ProblemLevel::Error) {
    ++counts->errors;
  } else {
    ++counts->warnings;
  }
}

std::string Counted(std::int64_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

void AppendUnicodeEscape(std::string* json, unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(byte));
  *json += text;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"': json += "\\\""; break;
      case '\\': json += "\\\\"; break;
      case '\n': json += "\\n"; break;
      case '\t': json += "\\t"; break;
      case '\r': json += "\\r"; break;
      default:
        if (byte < 0x20 || byte >= 0x7F) {
          AppendUnicodeEscape(&json, byte);
        } else {
          json += c;
        }
    }
  }
  return json + "\"";
}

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
    if (problem.offset != kNoOffset) line += " (offset " + std::to_string(problem.offset) + ")";
    out << line << '\n';
  }
}

void WriteJsonProblems(std::ostream& out, std::string_view file, const SongCheck& check, ProblemCounts* counts) {
  out << "{\"file\": " << JsonString(file) << ", \"problems\": [";
  bool first = true;
  for (const SongProblem& problem : check.problems) {
    Count(problem, counts);
    std::string object = first ? "{" : ", {";
    first = false;
    object += "\"offset\": " + (problem.offset == kNoOffset ? std::string("null") : std::to_string(problem.offset));
    object += ", \"line\": " + (problem.line == kNoLine ? std::string("null") : std::to_string(problem.line));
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

}  // namespace songkit
