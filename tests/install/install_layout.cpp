/*
 * Works out which files an installation should hold, largely by listing the source folders, so
 * that a new page, example or header is expected without a change here. InstalledFiles joins the
 * lists for tools, library and Python module, and its result can be compared directly with that of
 * FilesBelow because both are sorted relative paths. A separate check runs the programs of an
 * installation on copied songs.
 */
#include "install_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "program_runner.h"

namespace install_testing {
namespace fs = std::filesystem;

std::vector<std::string> ManPages() {
  std::vector<std::string> pages;
  for (const fs::directory_entry& entry : fs::directory_iterator(MAN_DIR)) {
    const std::string extension = entry.path().extension().string();
    // The extension includes the dot, so a page ends in .1 to .9, two characters in all.
    if (entry.is_regular_file() && extension.size() == 2 && extension[1] >= '1' && extension[1] <= '9') {
      pages.push_back(entry.path().string());
    }
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

std::vector<std::string> ToolFiles(const std::string& pageSuffix) {
  std::vector<std::string> files = {"bin/sngtool", "bin/songsim", "bin/songtest"};
  for (const std::string& page : ManPages()) {
    const fs::path path(page);
    // A page name.1 becomes share/man/man1/name.1; substr(1) drops the dot to leave the section
    // number.
    files.push_back("share/man/man" + path.extension().string().substr(1) + "/" + path.filename().string() + pageSuffix);
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(EXAMPLES_DIR)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".sng" || extension == ".txt") {
      files.push_back("share/sng/examples/" + entry.path().filename().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> LibraryFiles(const std::string& libDir) {
  std::vector<std::string> files = {libDir + "/libsongkit.a", libDir + "/cmake/songkit/songkitConfig.cmake",
                                    libDir + "/cmake/songkit/songkitConfigVersion.cmake",
                                    libDir + "/pkgconfig/songkit.pc", "include/songkit/version.h"};
  for (const fs::directory_entry& entry : fs::directory_iterator(PROJECT_DIR "/songkit/include/songkit")) {
    files.push_back("include/songkit/" + entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> PythonFiles() {
#ifdef PYTHON_MODULE_FILE
  return {"lib/python3/dist-packages/" PYTHON_MODULE_FILE, "lib/python3/dist-packages/songkit.pyi"};
#else
  return {};
#endif
}

std::vector<std::string> InstalledFiles() {
  std::vector<std::string> files = ToolFiles("");
  for (const std::string& file : LibraryFiles("lib")) files.push_back(file);
  for (const std::string& file : PythonFiles()) files.push_back(file);
  // Joining sorted lists does not give a sorted one, so the whole is sorted again.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> FilesBelow(const std::string& root) {
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    // Folders are not listed themselves, just the files in them at any depth.
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), root).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void ExpectExamplesPlayFromACopy(const std::string& binDir, const std::string& examplesDir) {
  testing_support::TempDir home;
  const std::string copy = home.File("songs");
  // Without the recursive option fs::copy creates the target and copies the files directly inside,
  // not those of subfolders.
  fs::copy(examplesDir, copy);

  const auto songsim = testing_support::RunProgram(binDir + "/songsim", {}, copy);
  // Both programs run without arguments, each in its own song folder, so equal output also shows
  // that the trace does not depend on where that folder lies.
  const auto builtSongsim = testing_support::RunProgram(SONGSIM_PATH, {}, EXAMPLES_DIR);
  EXPECT_EQ(songsim.exitStatus, 0);
  EXPECT_EQ(songsim.err, "");
  EXPECT_NE(songsim.out.find("\nERRORS = 0\n"), std::string::npos);
  EXPECT_TRUE(songsim.out == builtSongsim.out) << "the installed songsim traces the example differently";

  const auto songtest = testing_support::RunProgram(binDir + "/songtest", {"prelude"}, copy);
  EXPECT_EQ(songtest.exitStatus, 0);
  EXPECT_EQ(songtest.err, "");
  // The argument has no extension, yet the output must name prelude.sng.
  EXPECT_NE(songtest.out.find("\nprelude\nFile prelude.sng["), std::string::npos);
  EXPECT_NE(songtest.out.find("\nEnd of Song\nSong->Prelude in C\n"), std::string::npos);
}

}  // namespace install_testing
