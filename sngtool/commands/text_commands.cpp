/*
 * Converts between a song file and its text form, one command for each direction. Both functions
 * read the whole input, convert it in memory and write the result in one go. Disassembly has no
 * fault to report, since any bytes have a text form, while assembly can stop at a fault in the
 * text and then writes nothing.
 */
#include "commands/text_commands.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "file_io.h"
#include "songkit/text.h"

namespace sngtool {
namespace {

int RunDisassemble(const CommandArguments& arguments, const ToolStreams& streams) {
  std::vector<std::uint8_t> song;
  std::string error;
  const std::string& input = arguments.inputs.front();
  if (!ReadWholeInput(input, *streams.in, kLargestSongInput, &song, &error)) {
    return ReportBadInput(streams, error);
  }
  const std::string text = songkit::Disassemble(song);
  // Views the characters as bytes without copying, so text must stay alive and unchanged until the
  // write is done.
  const auto textBytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (!WriteWholeOutput(arguments.output, textBytes, *streams.out, &error)) return ReportBadInput(streams, error);
  return kExitSuccess;
}

int RunAssemble(const CommandArguments& arguments, const ToolStreams& streams) {
  std::vector<std::uint8_t> text;
  std::string error;
  const std::string& input = arguments.inputs.front();
  if (!ReadWholeInput(input, *streams.in, kLargestSongTextInput, &text, &error)) {
    return ReportBadInput(streams, error);
  }
  // The view carries its length, so a NUL byte in the input does not cut the text short.
  const songkit::AssembleResult result =
      songkit::Assemble(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  // Returns ahead of the write, which is what leaves an existing SONG as it was.
  if (result.fault) return ReportBadInput(streams, InputFaultMessage(input, *result.fault));
  if (!WriteWholeOutput(arguments.output, result.bytes, *streams.out, &error)) return ReportBadInput(streams, error);
  return kExitSuccess;
}

}  // namespace

// The output may be left out here and then goes to standard output; asm insists on -o because its
// result is binary.
const Command kDisasmCommand{
    "disasm",
    "sngtool disasm SONG [-o TEXT]",
    "write the text form of a song file",
    "Writes the text form of the song file SONG to standard output, or to TEXT with -o.\n"
    "Every byte of any file is kept: 'sngtool asm' builds the same bytes back.\n"
    "SONG '-' reads standard input.\n",
    OutputUse::StandardByDefault,
    false,
    {},
    RunDisassemble,
};

const Command kAsmCommand{
    "asm",
    "sngtool asm TEXT -o SONG",
    "build a song file from its text form",
    "Builds the song file SONG from the song text TEXT. TEXT '-' reads standard input;\n"
    "SONG '-' writes standard output. A fault in the text is reported as\n"
    "TEXT:LINE: what is wrong, with exit status 1, and SONG is left as it was.\n",
    OutputUse::Required,
    false,
    {},
    RunAssemble,
};

}  // namespace sngtool
