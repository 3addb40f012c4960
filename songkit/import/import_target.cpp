/*
 * Keeps the track layout and name of each target in one place; HeaderTracks builds on TrackNibble,
 * and ParseTarget tries the names TargetName gives, so both directions agree.
 */
#include "import/import_target.h"

namespace songkit {

std::int32_t ChannelCapacity(ImportTarget target) {
  switch (target) {
    case ImportTarget::Both: return 7;
    case ImportTarget::Songtest: return 14;
    case ImportTarget::Songsim: return 15;
  }
  return 0;
}

std::int32_t TrackNibble(ImportTarget target, std::int32_t index) {
  return target == ImportTarget::Both ? 2 * index + 1 : index + 1;
}

// Song track 2 has nibble 5 and fills header tracks 4 and 5 for both, nibble 3 and track 3 for
// songtest, nibble 3 and track 2 for songsim.
std::vector<std::int32_t> HeaderTracks(ImportTarget target, std::int32_t index) {
  const std::int32_t nibble = TrackNibble(target, index);
  switch (target) {
    case ImportTarget::Both: return {nibble - 1, nibble};
    case ImportTarget::Songtest: return {nibble};
    case ImportTarget::Songsim: return {nibble - 1};
  }
  return {};
}

bool PlaysOnSongtest(ImportTarget target) { return target != ImportTarget::Songsim; }
bool PlaysOnSongsim(ImportTarget target) { return target != ImportTarget::Songtest; }

std::string_view TargetName(ImportTarget target) {
  switch (target) {
    case ImportTarget::Both: return "both";
    case ImportTarget::Songtest: return "songtest";
    case ImportTarget::Songsim: return "songsim";
  }
  return "";
}

// The name must match exactly; on false the target is left unchanged.
bool ParseTarget(std::string_view name, ImportTarget* target) {
  for (const ImportTarget candidate : {ImportTarget::Both, ImportTarget::Songtest, ImportTarget::Songsim}) {
    if (name == TargetName(candidate)) {
      *target = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace songkit
