// cmake --install into a fresh prefix gives the programs, the example songs and the
// manual pages, and the installed programs play a copy of the installed examples.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "install_layout.h"
#include "program_runner.h"
#include "song_builder.h"

namespace {

using install_testing::InstalledFiles;
using install_testing::FilesBelow;
using testing_support::ReadFileBytes;

// A failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
// their own test too.
void Install(const std::string& prefix) {
  const auto install = testing_support::RunProgram(CMAKE_PATH, {"--install", BUILD_DIR, "--prefix", prefix}, prefix);
  ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
}

TEST(Install, PutsProgramsPagesAndExamplesUnderThePrefix) {
  testing_support::TempDir prefix;
  ASSERT_NO_FATAL_FAILURE(Install(prefix.Path()));
  // Both lists are sorted, so one comparison catches missing files as well as extra ones.
  ASSERT_EQ(FilesBelow(prefix.Path()), InstalledFiles());

  for (const std::string program : {"songsim", "songtest", "sngtool"}) {
    // Looks at the execute bit for other users, which someone who neither owns the files nor
    // shares their group needs to run them.
    const auto permissions = std::filesystem::status(prefix.File("bin/" + program)).permissions();
    EXPECT_NE(permissions & std::filesystem::perms::others_exec, std::filesystem::perms::none) << program;
  }
  for (const std::string& page : install_testing::ManPages()) {
    const std::filesystem::path path(page);
    // For a page name.1 this is share/man/man1/name.1, the path ToolFiles builds with an empty
    // suffix.
    const std::string installed =
        prefix.File("share/man/man" + path.extension().string().substr(1) + "/" + path.filename().string());
    EXPECT_EQ(ReadFileBytes(installed), ReadFileBytes(page)) << installed;
  }
  for (const std::string name : {"entertan.sng", "entertan.txt", "prelude.sng", "prelude.txt"}) {
    // The list above compared names, so the contents are compared here.
    EXPECT_EQ(ReadFileBytes(prefix.File("share/sng/examples/" + name)), ReadFileBytes(std::string(EXAMPLES_DIR) + "/" + name))
        << name;
  }
}

TEST(Install, TheInstalledProgramsPlayACopyOfTheInstalledExamples) {
  testing_support::TempDir prefix;
  ASSERT_NO_FATAL_FAILURE(Install(prefix.Path()));
  // Programs and songs both come from the prefix; the built songsim serves just as the reference.
  install_testing::ExpectExamplesPlayFromACopy(prefix.File("bin"), prefix.File("share/sng/examples"));
}

}  // namespace
