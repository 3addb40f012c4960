// Every song the fuzzers start from, every input they ever tripped on, and the corpus
// they keep, through all three pipelines in one process: under the sanitizer build this
// keeps them clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "songkit/check.h"
#include "songkit/midi.h"
#include "songkit/text.h"
#include "in_process.h"
#include "song_builder.h"

namespace {

// Feeds song files to four Expect helpers: one each for songsim, songtest, the text round trip and
// the check. Seeds and examples become one SongCorpus instance per file, their list built when the
// parameterized tests are registered, before any test runs. The kept corpus is instead walked
// inside a single test body, which calls the same helpers and adds assembling and MIDI export. The
// helpers use the name in failure messages; the check also hands it to KindOfInput.
std::vector<std::filesystem::path> CorpusFiles() {
  std::vector<std::filesystem::path> files;
  for (const char* dir : {FUZZ_SEEDS_DIR, EXAMPLES_DIR}) {
    std::error_code error;
    // With the error_code argument, a folder that cannot be opened gives an end iterator: it adds
    // no files instead of throwing during registration.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, error)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  // Directory order is unspecified; sorting keeps the order of the instances the same from run to
  // run.
  std::sort(files.begin(), files.end());
  return files;
}

// Each pipeline on one input, as the fuzz targets drive them; `name` says which input failed.
void ExpectSongsimEnds(const testing_support::Bytes& bytes, const std::string& name) {
  const testing_support::SongsimTrace run = testing_support::RunSongsimInProcess(bytes);
  // A failed ASSERT returns from this helper only, so the loop over the kept corpus still goes on
  // to the next pipeline and file.
  ASSERT_TRUE(run.loaded) << name;
  EXPECT_FALSE(run.outcome.outOfMemory) << name;
}

void ExpectSongtestEnds(const testing_support::Bytes& bytes, const std::string& name) {
  const testing_support::SongtestTrace run = testing_support::RunSongtestInProcess(bytes);
  ASSERT_TRUE(run.loaded) << name;
  EXPECT_TRUE(run.songEnded) << name;
}

void ExpectRoundTrip(const testing_support::Bytes& bytes, const std::string& name) {
  const songkit::AssembleResult back = songkit::Assemble(songkit::Disassemble(bytes));
  // The fault is dereferenced only when the assertion fails, which is when there is one.
  ASSERT_FALSE(back.fault) << name << ": " << back.fault->line << ": " << back.fault->message;
  EXPECT_EQ(back.bytes, bytes) << name;
}

void ExpectCheckPlacesEveryProblemOnALine(const testing_support::Bytes& bytes, const std::string& name) {
  const songkit::SongCheck check =
      songkit::CheckInput(bytes, songkit::KindOfInput(name, bytes), songkit::CheckProgram::Both);
  EXPECT_FALSE(check.outOfMemory) << name;
  for (const songkit::SongProblem& problem : check.problems) {
    // A problem with no offset points at no byte, so no line is asked of it.
    if (problem.offset == songkit::kNoOffset) continue;
    EXPECT_NE(problem.line, songkit::kNoLine) << name << " " << problem.offset;
  }
}

class SongCorpus : public ::testing::TestWithParam<std::filesystem::path> {
 protected:
  void SetUp() override { bytes_ = testing_support::ReadFileBytes(GetParam().string()); }

  testing_support::Bytes bytes_;
};

TEST_P(SongCorpus, SongsimPlaysItToAnEnd) { ExpectSongsimEnds(bytes_, GetParam().string()); }

TEST_P(SongCorpus, SongtestPlaysItToAnEnd) { ExpectSongtestEnds(bytes_, GetParam().string()); }

TEST_P(SongCorpus, CheckPlacesEveryProblemOnALine) { ExpectCheckPlacesEveryProblemOnALine(bytes_, GetParam().string()); }

TEST_P(SongCorpus, TextRoundTripGivesBackEveryByte) { ExpectRoundTrip(bytes_, GetParam().string()); }

// The kept fuzz corpus, a few hundred inputs per target, in one test: every input through
// every pipeline, as a song and as a song text.
TEST(KeptFuzzCorpus, EveryInputRunsThroughEveryPipeline) {
  std::vector<std::filesystem::path> files;
  // Without an error_code a missing folder throws, which fails the test; the check below catches a
  // folder that holds no files.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(FUZZ_CORPUS_DIR)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  EXPECT_FALSE(files.empty()) << "no kept corpus in " << FUZZ_CORPUS_DIR;
  for (const std::filesystem::path& file : files) {
    const testing_support::Bytes bytes = testing_support::ReadFileBytes(file.string());
    const std::string name = file.string();
    ExpectSongsimEnds(bytes, name);
    ExpectSongtestEnds(bytes, name);
    ExpectRoundTrip(bytes, name);
    ExpectCheckPlacesEveryProblemOnALine(bytes, name);
    // Here the same bytes are read as song text. A fault is a fine answer for arbitrary input, but
    // whatever does assemble has to survive its own round trip.
    const songkit::AssembleResult song =
        songkit::Assemble(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!song.fault) ExpectRoundTrip(song.bytes, name + " assembled");
    const songkit::MidiExport midi = songkit::ExportMidi(bytes);
    // Export may refuse the song, but then it has to say why.
    EXPECT_TRUE(!midi.fault || !midi.fault->message.empty()) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, SongCorpus, ::testing::ValuesIn(CorpusFiles()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& info) {
                           // Test names may hold only letters, digits and underscores, and must be
                           // unique: "songs/a-b.sng" becomes "songs_a_b_sng", so an "a_b.sng"
                           // beside it would clash.
                           std::string name = info.param.parent_path().filename().string() + "_" +
                                              info.param.filename().string();
                           // The cast matters because isalnum is undefined for negative char
                           // values, as in non-ASCII file names.
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return name;
                         });

}  // namespace
