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

std::string JsonNumber(std::optional<std::int32_t> number) { return number ? std::to_string(*number) : "null"; }

}  // namespace

ProblemFields FieldsOf(const SongProblem& problem, const std::optional<SongFault>& inputFault) {
  ProblemFields fields;
  if (problem.offset != kNoOffset) fields.offset = problem.offset;
  if (problem.line != kNoLine) fields.line = problem.line;
  fields.level = LevelName(LevelOf(problem));
  fields.program = ProgramName(problem.program);
  fields.kind = InfoOf(problem.kind).name;
  fields.message = ProblemMessage(problem, inputFault);
  return fields;
}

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
    line += ": " + ProblemMessage(problem, check.fault);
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
    const ProblemFields fields = FieldsOf(problem, check.fault);
    object += "\"offset\": " + JsonNumber(fields.offset);
    object += ", \"line\": " + JsonNumber(fields.line);
    object += ", \"level\": \"" + std::string(fields.level) + "\"";
    object += ", \"program\": \"" + std::string(fields.program) + "\"";
    object += ", \"kind\": \"" + std::string(fields.kind) + "\"";
    object += ", \"message\": " + JsonString(fields.message) + "}";
    out << object;
  }
  out << "]}\n";
}

std::string CountLine(const ProblemCounts& counts) {
  return Counted(counts.errors, "error") + ", " + Counted(counts.warnings, "warning");
}

}  // namespace songkit
