// The installed song library as another program uses it: every public header compiles
// on its own, and the README's example program builds against an install that was moved
// after it was made, once through find_package and once through pkg-config and the
// compiler alone, and prints what `sngtool check` prints for the same songs. (A sanitizer
// build installs a library built with the sanitizers, so the example is built with them too.)
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.h"
#include "song_builder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::TempDir;

const std::string kExample = std::string(EXAMPLES_DIR) + "/library";

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Installs into `dir`/made, then moves the install to `dir`/moved: the prefix it was
// given is gone when the tests build against it.
std::string InstallMoved(const TempDir& dir) {
  const auto install = RunProgram(CMAKE_PATH, {"--install", BUILD_DIR, "--prefix", dir.File("made")}, dir.Path());
  EXPECT_EQ(install.exitStatus, 0) << install.out << install.err;
  fs::rename(dir.File("made"), dir.File("moved"));
  return dir.File("moved");
}

// The songs the example checks: the examples and a song text with problems, side by
// side in `dir`, by relative name.
std::vector<std::string> SongsToCheck(const TempDir& dir) {
  for (const std::string name : {"entertan.sng", "prelude.sng"}) {
    fs::copy_file(std::string(EXAMPLES_DIR) + "/" + name, dir.File(name));
  }
  dir.WriteText("faulty.txt",
                "title \"Faulty\"\ntrack 1 \"Piano\" channel 0 octave 3 patch 1 on\n"
                "C5 quarter track 1 tie-end\n--\ntempo 0\nC5 quarter track 15\n--\nsong-end\n");
  return {"entertan.sng", "prelude.sng", "faulty.txt"};
}

void ExpectPrintsWhatCheckPrints(const std::string& program, const TempDir& songs) {
  const std::vector<std::string> names = SongsToCheck(songs);
  const auto checked = RunProgram(program, names, songs.Path());
  const auto expected = RunProgram(SNGTOOL_PATH, [&] {
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), names.begin(), names.end());
    return args;
  }(), songs.Path());
  EXPECT_EQ(checked.out, expected.out);
  EXPECT_EQ(checked.exitStatus, 1);
  EXPECT_EQ(expected.exitStatus, 1);
  EXPECT_NE(checked.out.find("faulty.txt:3: error: songsim:"), std::string::npos) << checked.out;
}

TEST(Library, EveryInstalledHeaderCompilesOnItsOwn) {
  TempDir dir;
  const std::string prefix = InstallMoved(dir);
  std::size_t headers = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(prefix + "/include/songkit")) {
    const std::string name = entry.path().filename().string();
    dir.WriteText(name + ".cpp", "#include <songkit/" + name + ">\n");
    const auto compile = RunProgram(CXX_COMPILER, {"-std=c++20", "-Wall", "-Wextra", "-Wpedantic", "-Werror",
                                                   "-fsyntax-only", "-I", prefix + "/include", name + ".cpp"},
                                    dir.Path());
    EXPECT_EQ(compile.exitStatus, 0) << name << "\n" << compile.err;
    ++headers;
  }
  EXPECT_GE(headers, 8u);
}

TEST(Library, TheExampleBuildsWithFindPackage) {
  TempDir dir;
  const std::string prefix = InstallMoved(dir);
  RunOptions slow;
  slow.timeoutSeconds = 300;
  const auto configure =
      RunProgram(CMAKE_PATH,
                 {"-S", kExample, "-B", dir.File("build"), "-DCMAKE_PREFIX_PATH=" + prefix,
                  "-DCMAKE_CXX_COMPILER=" CXX_COMPILER, "-DCMAKE_CXX_FLAGS=" SANITIZE_FLAGS,
                  "-DCMAKE_EXE_LINKER_FLAGS=" SANITIZE_FLAGS},
                 dir.Path(), slow);
  ASSERT_EQ(configure.exitStatus, 0) << configure.out << configure.err;
  const auto build = RunProgram(CMAKE_PATH, {"--build", dir.File("build")}, dir.Path(), slow);
  ASSERT_EQ(build.exitStatus, 0) << build.out << build.err;
  TempDir songs;
  ExpectPrintsWhatCheckPrints(dir.File("build/check_songs"), songs);
}

TEST(Library, TheExampleBuildsWithPkgConfigAndTheCompilerAlone) {
  TempDir dir;
  const std::string prefix = InstallMoved(dir);
  const auto flags = RunProgram("/usr/bin/env", {"PKG_CONFIG_PATH=" + prefix + "/lib/pkgconfig", "pkg-config",
                                                 "--cflags", "--libs", "songkit"},
                                dir.Path());
  ASSERT_EQ(flags.exitStatus, 0) << flags.err;
  EXPECT_EQ(flags.out.find(BUILD_DIR), std::string::npos) << flags.out;
  std::vector<std::string> args = {"-std=c++20", "-o", dir.File("check_songs"), kExample + "/check_songs.cpp"};
  for (const std::string& word : Words(flags.out + " " SANITIZE_FLAGS)) args.push_back(word);
  RunOptions slow;
  slow.timeoutSeconds = 300;
  const auto compile = RunProgram(CXX_COMPILER, args, dir.Path(), slow);
  ASSERT_EQ(compile.exitStatus, 0) << compile.err;
  TempDir songs;
  ExpectPrintsWhatCheckPrints(dir.File("check_songs"), songs);
}

// The installed package files name no path of the build, nor the prefix they were made for.
TEST(Library, ThePackageFilesNameNoBuildOrInstallPath) {
  TempDir dir;
  const std::string prefix = InstallMoved(dir);
  for (const std::string file : {"/lib/pkgconfig/songkit.pc", "/lib/cmake/songkit/songkitConfig.cmake"}) {
    const std::string text = testing_support::ReadFileText((prefix + file));
    EXPECT_EQ(text.find(BUILD_DIR), std::string::npos) << file;
    EXPECT_EQ(text.find(PROJECT_DIR), std::string::npos) << file;
    EXPECT_EQ(text.find(dir.Path()), std::string::npos) << file;
  }
}

// The README shows the example program as it stands in examples/library/.
TEST(Library, TheReadmeShowsTheExampleProgram) {
  const std::string readme = testing_support::ReadFileText((PROJECT_DIR "/README.md"));
  const std::string program = testing_support::ReadFileText((kExample + "/check_songs.cpp"));
  const std::size_t section = readme.find("\n## Using the library\n");
  ASSERT_NE(section, std::string::npos);
  EXPECT_NE(readme.find("```cpp\n" + program + "```\n", section), std::string::npos);
}

}  // namespace
