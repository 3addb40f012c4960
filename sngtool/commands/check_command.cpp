/*
 * Implements `sngtool check`: reads each input, has it checked for the chosen programs and prints
 * the problems as plain lines or JSON. RunCommand has parsed the arguments before RunCheck gets
 * them, so at least one input is there and no option is repeated. An input that cannot be read
 * becomes a SongCheck too, so it is written and counted like the others and the loop goes on. The
 * counts and the out-of-memory mark gather over all inputs and decide the exit status at the end.
 */
#include "commands/check_command.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "song_input.h"
#include "songkit/check.h"
#include "songkit/messages.h"

namespace sngtool {
namespace {

// RunCommand accepts what is listed here and RunCheck looks it up by the same spelling; a name
// changed in one place only would be accepted and then ignored. The empty value name makes --json
// a flag, so the word after it is not consumed.
constexpr CommandOption kCheckOptions[] = {
    {"--for", "PROGRAM"},
    {"--json", ""},
};

// Shared by the command's entry and RunCheck's own usage error, so both show the same line.
constexpr std::string_view kCheckUsage = "sngtool check SONG... [--for both|songtest|songsim] [--json]";

// The reader's message without the name it starts with (the input's display name): the
// output names the file.
std::string ReasonOf(const std::string& error, const std::string& file) {
  // `file` must be the display name the reader used, or nothing is cut and the plain line names
  // the file twice. With file "a.sng", "a.sng: no access" becomes "no access"; a message that
  // starts otherwise is returned whole.
  const std::string prefix = file + ": ";
  return error.starts_with(prefix) ? error.substr(prefix.size()) : error;
}

int RunCheck(const CommandArguments& arguments, const ToolStreams& streams) {
  // Stands when --for is not given.
  songkit::CheckProgram target = songkit::CheckProgram::Both;
  // The null test must come first, as the parse reads through the pointer. A wrong word ends the
  // command before any input is read, so no partial output comes before the usage error.
  if (const std::string* program = FindOption(arguments, "--for");
      program != nullptr && !songkit::ParseProgram(*program, &target)) {
    return ReportBadUsage(streams, "--for takes both, songtest or songsim, not " + songkit::QuoteForMessage(*program),
                          kCheckUsage);
  }
  // A flag's value is empty, so being found at all is what counts.
  const bool json = FindOption(arguments, "--json") != nullptr;
  // Declared outside the loop because the writers only add to it: two inputs with one error each
  // end as "2 errors, 0 warnings".
  songkit::ProblemCounts counts;
  // Kept apart from the error count, since a check that ran out of memory may have found no error
  // and must still not end with status 0.
  bool incomplete = false;
  for (const std::string& path : arguments.inputs) {
    const std::string file = InputDisplayName(path);
    // Fresh for each input, so no bytes or message of the previous one can carry over.
    SongInput input;
    std::string error;
    // The read is the condition, so it has finished before either branch runs: `input` is used
    // only after success, `error` only after failure.
    const songkit::SongCheck check = ReadSongInput(path, *streams.in, &input, &error)
                                         ? songkit::CheckInput(input.bytes, input.kind, target)
                                         : songkit::UnreadableInput(ReasonOf(error, file), target);
    if (json) {
      songkit::WriteJsonProblems(*streams.out, file, check, &counts);
    } else {
      songkit::WritePlainProblems(*streams.out, file, check, &counts);
    }
    // What was found has been written by now, and this note goes to standard error, so the JSON on
    // standard output keeps its one line per input.
    if (check.outOfMemory) {
      *streams.err << "sngtool: " << file << ": out of memory: not every problem was found\n";
      incomplete = true;
    }
  }
  // Written once after the last input, even with nothing found ("0 errors, 0 warnings"). JSON
  // output leaves it out so that each line remains an object.
  if (!json) *streams.out << songkit::CountLine(counts) << '\n';
  // The whole "or" is the condition of the choice. Three warnings and no error give 0; one error
  // in any input gives 1, however many others had none.
  return counts.errors > 0 || incomplete ? kExitBadInput : kExitSuccess;
}

}  // namespace

// The values follow the order of Command's fields, so a field added there in the middle shifts
// them. RunCommand acts on the last four: no -o, several inputs allowed, the options above, and
// RunCheck to call. The help names the problem kinds, their levels and the JSON keys by hand, so a
// change to any of those needs the same change in this text. The usage line is printed ahead of
// the help and is not repeated in it.
const Command kCheckCommand{
    "check",
    kCheckUsage,
    "report every problem of a song, with its place",
    "Plays each song silently on the engines of songsim and songtest (the same code\n"
    "as the programs, with no trace) and reports every problem they meet, and what a\n"
    "reader of the file can tell without playing it. SONG is a song file or a song\n"
    "text, known by its name: one ending in .sng is a song file whatever its bytes\n"
    "(the programs read any bytes as a song), one ending in .txt a song text; for\n"
    "'-' (standard input) and any other name, an input that is not empty and holds\n"
    "no NUL byte is a song text (a song file's header always holds some). A song\n"
    "text is assembled first, and a fault in it is reported as the one problem of\n"
    "the input, at its line.\n"
    "\n"
    "  --for PROGRAM  both (the default), songsim or songtest: the programs to check\n"
    "  --json         one JSON object per input instead of the lines and the count\n"
    "\n"
    "Output: one line per problem, sorted by place, then a line that counts them,\n"
    "such as '2 errors, 1 warning' ('1 error, 0 warnings': a plural s unless 1):\n"
    "\n"
    "  FILE:LINE: error|warning: songsim|songtest|both: MESSAGE (offset N)\n"
    "\n"
    "N is the file offset of the token that causes the problem; LINE its line in the\n"
    "song text: the line of 'sngtool disasm', or for a song text the text's own. The\n"
    "message says what the program does and what would fix it. 'both' is a problem\n"
    "both programs have at the same place (what a reader of the file tells, the\n"
    "missing song end); what the programs meet while playing is reported for each\n"
    "program, each time it happens. An input that cannot be read has no line and no\n"
    "offset ('FILE: error: ...'), a fault in a song text no offset.\n"
    "\n"
    "With --json each input gives one line, and nothing else is written:\n"
    "  {\"file\": ..., \"problems\": [{\"offset\": N, \"line\": N,\n"
    "   \"level\": \"error\"|\"warning\", \"program\": \"songsim\"|\"songtest\"|\"both\",\n"
    "   \"kind\": ..., \"message\": ...}, ...]}\n"
    "offset and line are null when there is none. Names and messages are ASCII, as\n"
    "in the plain output: a byte of a file name that is not printable ASCII is shown\n"
    "as \\xHH.\n"
    "\n"
    "An error drops or cuts notes, ends songsim with status 1, or keeps the input\n"
    "from being read; a warning plays, but probably not as meant. The kinds:\n"
    "What the traces show, one problem per trace line:\n"
    "  error-1 (error)  songsim's Error:1: a slot one tick past its end (a tied note\n"
    "      whose continuation has not come; any other note: fatal)\n"
    "  error-2 (error)  songsim's Error:2: a tie-end note finds nothing to continue\n"
    "  error-3 (error)  songsim's Error:3: a slot never released, cut 301 ticks late\n"
    "  error-4 (error)  songsim's Error:4: all 16 slots in use, the note is dropped\n"
    "  error-5 (error)  songsim's Error:5: track 0 plays on no track, note dropped\n"
    "  slots-full (error)  songtest's ERROR: all 16 slots in use, note dropped\n"
    "  no-track (error)  songtest's ERROR: track 15 does not exist: note dropped\n"
    "  no-song-end (error)  the data ends without a song-end mark (both warn)\n"
    "  fatal (error)  songsim stops with status 1: the song ends while notes\n"
    "      sound, a note outlives its slot, or groups take no time\n"
    "What else the programs meet while playing:\n"
    "  tie-to-free-slot (error)  a tie-end note continues a slot whose note has\n"
    "      ended: it never sounds\n"
    "  tie-continues-nothing (error)  songtest: a tie-end note finds nothing to\n"
    "      continue and sounds like a rest\n"
    "  tie-never-continued (warning)  songtest: a tied note is held 48 ticks past\n"
    "      its end, then ended\n"
    "  no-note-off (warning)  songtest: a note still sounds when the song ends\n"
    "  key-range (error)  songtest: a key outside 0..127 after transposition;\n"
    "      sngtool midi leaves the note out\n"
    "  velocity-range (warning)  songtest: a velocity outside 1..127 (0 before a\n"
    "      loudness is set); sngtool midi holds it to that range\n"
    "  patch-range (warning)  songtest: a patch of 0 or below; sngtool midi leaves\n"
    "      the program change out\n"
    "  repeat-end-without-start (warning)  songtest: a repeat end with no mark\n"
    "  repeat-stack-full (warning)  songtest: a repeat start beyond the 64 marks\n"
    "      the stack holds; its mark is dropped\n"
    "What a reader of the file tells:\n"
    "  tempo-zero (warning)  a tempo of 0\n"
    "  unknown-duration (warning)  a duration code with no table entry (21 to 31)\n"
    "  zero-duration (warning)  a duration code of 0 ticks (0, 2, 19)\n"
    "  unknown-key (warning)  a key code that names no key (0, 16 to 255)\n"
    "  unknown-time (warning)  a time signature code with no entry (not 1 to 7)\n"
    "  octave-code (warning)  songtest: a track played with an octave code that\n"
    "      gives no transposition (not 0 to 5)\n"
    "  repeat-count (warning)  songtest: a repeat count other than 1 plays the\n"
    "      passage once, not twice\n"
    "  bytes-after-end (warning)  bytes after the song-end mark\n"
    "The input itself:\n"
    "  unreadable (error)  the file cannot be read\n"
    "  text (error)  a fault in a song text\n"
    "\n"
    "Exit status: 0 with no errors (warnings allowed), 1 with errors, 2 bad usage.\n",
    OutputUse::None,
    true,
    kCheckOptions,
    RunCheck,
};

}  // namespace sngtool
