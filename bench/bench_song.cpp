#include "bench_song.h"

#include <array>
#include <random>

#include "core/song_file.h"
#include "core/stream_tokens.h"

namespace bench {
namespace {

constexpr std::int32_t kVoices = 4;  // track nibbles 1 to 4, one note each
constexpr std::uint8_t kDurationCodes[] = {6, 9, 9, 12, 12, 12, 15};  // 12, 24, 48, 96 ticks
constexpr std::int32_t kBarTicks = 4 * core::kTicksPerQuarter;

std::vector<std::uint8_t> Header() {
  std::vector<std::uint8_t> header(core::kStreamOffset, 0);
  const char title[] = "Benchmark";
  std::copy(title, title + sizeof title - 1, header.begin() + core::kTitleOffset);
  for (std::int32_t track = 0; track < core::kTrackCount; ++track) {
    // Octave code 3, channel = track: every nibble plays on a channel of its own on both programs.
    header[static_cast<std::size_t>(core::kChannelRangeOffset + track)] = static_cast<std::uint8_t>(0x30 | ((track + 1) & 0x0F));
    header[static_cast<std::size_t>(core::kPatchOffset + track)] = static_cast<std::uint8_t>(1 + track);
  }
  header[core::kHeaderWordsOffset] = 0x7F;
  header[core::kHeaderWordsOffset + 1] = 0xFF;
  return header;
}

}  // namespace

std::vector<std::uint8_t> BenchSong(std::int32_t groups) {
  std::mt19937 random(20261217);
  auto below = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); };
  std::vector<std::uint8_t> song = Header();
  song.reserve(song.size() + static_cast<std::size_t>(groups) * 11 + 8);
  std::array<std::int32_t, kVoices> tied{};  // the key a voice holds into the next group, or 0
  std::int32_t time = 0;
  for (std::int32_t group = 0; group < groups; ++group) {
    if (time % kBarTicks == 0) song.push_back(core::kMeasureBarByte);
    if (group % 64 == 0) song.insert(song.end(), {core::kTempoByte, static_cast<std::uint8_t>(60 + below(120))});
    if (group % 16 == 0) song.insert(song.end(), {core::kLoudnessByte, 0, static_cast<std::uint8_t>(60 + below(50))});
    const std::uint8_t code = kDurationCodes[below(sizeof kDurationCodes)];
    const bool last = group + 1 == groups;
    // A chord of one to four notes: the voices that hold a tie go on, some others start.
    std::int32_t sounding = 0, fresh = 0;
    for (std::int32_t voice = 0; voice < kVoices; ++voice) sounding += tied[voice] != 0;
    const std::int32_t wanted = 1 + static_cast<std::int32_t>(below(kVoices));
    std::int32_t tiesOn = 0;
    for (std::int32_t voice = 0; voice < kVoices; ++voice) {
      std::int32_t key = tied[voice];
      const bool continues = key != 0;
      if (!continues) {
        // Every group starts a note of its own, or songsim would take it with the next.
        if (fresh > 0 && sounding + fresh >= wanted) continue;
        key = 36 + voice * 12 + static_cast<std::int32_t>(below(12));
        ++fresh;
      }
      // At most three voices hold on, so that the next group has one to start a note in.
      const bool tieBegin = !last && tiesOn < kVoices - 1 && below(4) == 0;
      tiesOn += tieBegin;
      std::uint8_t first = static_cast<std::uint8_t>(voice + 1);
      if (continues) first |= core::kTieEndBit;
      if (tieBegin) first |= core::kTieBeginBit;
      const std::uint8_t second = static_cast<std::uint8_t>(code | (below(8) == 0 ? core::kAccentBit : 0));
      song.insert(song.end(), {first, second, static_cast<std::uint8_t>(key)});
      tied[voice] = tieBegin ? key : 0;
    }
    song.push_back(core::kGroupEndByte);
    time += core::DurationTicks(code);
  }
  song.push_back(core::kSongEndByte);
  return song;
}

std::vector<std::uint8_t> ProblemSong(std::int32_t groups) {
  std::vector<std::uint8_t> song = Header();
  song.reserve(song.size() + static_cast<std::size_t>(groups) * 7 + 1);
  for (std::int32_t group = 0; group < groups; ++group) {
    // Duration code 0, tie-end, key 60: nibble 15 (no track in songtest), nibble 0.
    song.insert(song.end(), {static_cast<std::uint8_t>(core::kTieEndBit | 15), 0, 60});
    song.insert(song.end(), {static_cast<std::uint8_t>(core::kTieEndBit | 0), 0, 60});
    song.push_back(core::kGroupEndByte);
  }
  song.push_back(core::kSongEndByte);
  return song;
}

std::vector<std::uint8_t> LongNoteMidi() {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 0x30, 'M', 'T', 'r', 'k', 0, 0, 0, 0x17, 0, 0xFF, 0x58,
          4, 1, 6, 0x18, 8, 0, 0x90, 0x3C, 0x64, 0xBF, 0xFF, 0xFF, 0x1C, 0x80, 0x3C, 0, 0, 0xFF, 0x2F, 0};
}

std::int64_t StreamTokens(const std::vector<std::uint8_t>& song) {
  std::int64_t tokens = 0;
  const std::uint8_t* cursor = song.data() + std::min<std::size_t>(song.size(), core::kStreamOffset);
  const std::uint8_t* const end = song.data() + song.size();
  while (core::ReadToken(cursor, end).kind != core::TokenKind::EndOfData) ++tokens;
  return tokens;
}

}  // namespace bench
