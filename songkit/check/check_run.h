#pragma once
// A check whose run of songtest others watch too: what needs that run for itself (a
// song's timeline) takes it from the check instead of playing the song once more.
#include <cstdint>
#include <span>

#include "play/songtest_performance.h"
#include "songkit/check.h"
#include "songkit/text.h"

namespace songkit {

// CheckSong(song, target, lines), with `watcher` watching its run of songtest and
// `played` getting what that run played; when `target` leaves songtest out, there is no
// run, and `played` stays as it was.
SongCheck CheckSongWatched(std::span<const std::uint8_t> song, CheckProgram target, const SourceLines& lines,
                           const songtest::InterpreterObserver& watcher, SongtestPerformance* played);

}  // namespace songkit
