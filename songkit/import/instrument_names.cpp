/*
 * Supplies the track name that song building falls back on when a MIDI track gives no usable name
 * of its own. A lookup goes by channel first and then by program, into a fixed table whose entries
 * are checked at compile time. The lookup therefore needs no length check, and the views it hands
 * out stay valid for the whole run.
 */
#include "import/instrument_names.h"

#include "core/song_file.h"

namespace songkit {
namespace {

// The index is the program number, eight to a row: Violin opens the sixth row, so it is program
// 40. Swapped entries would misname tracks and still pass the check below.
constexpr std::string_view kProgramNames[128] = {
    "Grand Pno",  "Bright Pno", "El Grand",   "Honky-tonk", "E.Piano 1",  "E.Piano 2",  "Harpsichrd", "Clavinet",
    "Celesta",    "Glocken",    "Music Box",  "Vibraphone", "Marimba",    "Xylophone",  "Tub Bells",  "Dulcimer",
    "Drawbar Or", "Perc Organ", "Rock Organ", "Church Org", "Reed Organ", "Accordion",  "Harmonica",  "Tango Acc",
    "Nylon Gtr",  "Steel Gtr",  "Jazz Gtr",   "Clean Gtr",  "Muted Gtr",  "Overdrive",  "Distortion", "Harmonics",
    "Ac Bass",    "Fingr Bass", "Pick Bass",  "Fretless",   "Slap Bass1", "Slap Bass2", "Syn Bass 1", "Syn Bass 2",
    "Violin",     "Viola",      "Cello",      "Contrabass", "Trem Str",   "Pizzicato",  "Harp",       "Timpani",
    "Strings 1",  "Strings 2",  "Syn Str 1",  "Syn Str 2",  "Choir Aahs", "Voice Oohs", "Syn Voice",  "Orch Hit",
    "Trumpet",    "Trombone",   "Tuba",       "Muted Tpt",  "Horn",       "Brass",      "Syn Brass1", "Syn Brass2",
    "Sop Sax",    "Alto Sax",   "Tenor Sax",  "Bari Sax",   "Oboe",       "Eng Horn",   "Bassoon",    "Clarinet",
    "Piccolo",    "Flute",      "Recorder",   "Pan Flute",  "Bottle",     "Shakuhachi", "Whistle",    "Ocarina",
    "Square",     "Sawtooth",   "Calliope",   "Chiff",      "Charang",    "Voice Lead", "Fifths",     "Bass+Lead",
    "New Age",    "Warm Pad",   "Polysynth",  "Choir Pad",  "Bowed Pad",  "Metal Pad",  "Halo Pad",   "Sweep Pad",
    "Rain",       "Soundtrack", "Crystal",    "Atmosphere", "Brightness", "Goblins",    "Echoes",     "Sci-fi",
    "Sitar",      "Banjo",      "Shamisen",   "Koto",       "Kalimba",    "Bagpipe",    "Fiddle",     "Shanai",
    "Tinkle Bel", "Agogo",      "Steel Drum", "Woodblock",  "Taiko",      "Melo Tom",   "Syn Drum",   "Rev Cymbal",
    "Fret Noise", "Breath",     "Seashore",   "Bird",       "Telephone",  "Helicopter", "Applause",   "Gunshot",
};

constexpr bool AllFitANameField() {
  for (const std::string_view name : kProgramNames) {
    // An entry missing from the end of the list would be an empty view, so it is caught here too.
    // A name over the limit would run into the next track's field, since WriteHeader copies names
    // whole.
    if (name.empty() || name.size() > static_cast<std::size_t>(core::kTrackNameLength)) return false;
  }
  return true;
}
static_assert(AllFitANameField(), "every name fits a track name field");

}  // namespace

std::string_view InstrumentName(std::uint8_t channel, std::int32_t program) {
  // Tested before the program, which has no say on the drum channel.
  if (channel == kDrumChannel) return "Drums";
  // Keeps the index inside the table; kNoProgram (-1) gets the first name as well.
  if (program < 0 || program > 127) return kProgramNames[0];
  return kProgramNames[program];
}

}  // namespace songkit
