// The Debian package that `make package` builds: its control fields (dpkg-deb -I),
// its files with their owners and modes (dpkg-deb -c), and what it unpacks to:
// programs that play the examples, and the manual pages gzipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "install_layout.h"
#include "program_runner.h"
#include "song_builder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunOptions;
using testing_support::RunProgram;

const std::string kDpkgDeb = "/usr/bin/dpkg-deb";

std::string Trimmed(const std::string& text) {
  const std::size_t end = text.find_last_not_of(" \n");
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// The fields of `dpkg-deb -I` output; a field's continuation lines are left out.
std::map<std::string, std::string> ControlFields(const std::string& info) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(info);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t colon = line.find(": ");
    if (line.size() < 2 || line[0] != ' ' || line[1] == ' ' || colon == std::string::npos) continue;
    fields[line.substr(1, colon - 1)] = line.substr(colon + 2);
  }
  return fields;
}

struct PackedFile {
  std::string mode;
  std::string owner;
};

// The files (not folders) of `dpkg-deb -c` output by path, without the leading "./".
std::map<std::string, PackedFile> PackedFiles(const std::string& listing) {
  std::map<std::string, PackedFile> files;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string mode, owner, size, date, time, path;
    words >> mode >> owner >> size >> date >> time >> path;
    if (mode.empty() || mode[0] == 'd') continue;
    files[path.substr(path.rfind("./", 0) == 0 ? 2 : 0)] = {mode, owner};
  }
  return files;
}

TEST(Package, HoldsTheProgramsPagesAndExamplesAndDeclaresItsDependencies) {
  ASSERT_TRUE(fs::exists(kDpkgDeb)) << "install Debian's dpkg";
  testing_support::TempDir out;
  RunOptions options;
  options.timeoutSeconds = 300;
  const auto pack = RunProgram(CPACK_PATH, {"-G", "DEB", "-B", out.Path(), "--config", BUILD_DIR "/CPackConfig.cmake"},
                               BUILD_DIR, options);
  ASSERT_EQ(pack.exitStatus, 0) << pack.out << pack.err;

  const std::string version = Trimmed(RunProgram(SNGTOOL_PATH, {"--version"}, out.Path()).out).substr(8);
  const std::string architecture = Trimmed(RunProgram("/usr/bin/dpkg", {"--print-architecture"}, out.Path()).out);
  const std::string deb = out.File("sng-tools_" + version + "_" + architecture + ".deb");
  ASSERT_TRUE(fs::exists(deb)) << "no " << deb << "\n" << pack.out;

  const auto info = RunProgram(kDpkgDeb, {"-I", deb}, out.Path());
  ASSERT_EQ(info.exitStatus, 0) << info.err;
  std::map<std::string, std::string> fields = ControlFields(info.out);
  EXPECT_EQ(fields["Package"], "sng-tools");
  EXPECT_EQ(fields["Version"], version);
  EXPECT_EQ(fields["Architecture"], architecture);
  EXPECT_EQ(fields["Section"], "sound");
  EXPECT_NE(fields["Maintainer"].find('<'), std::string::npos) << fields["Maintainer"];
  EXPECT_NE(fields["Description"], "");
  // Found by dpkg-shlibdeps from the libraries the programs link, and the SoundFont that
  // sngtool render needs.
  EXPECT_NE(fields["Depends"].find("libc6 (>= "), std::string::npos) << fields["Depends"];
  EXPECT_NE(fields["Depends"].find("libstdc++6 (>= "), std::string::npos) << fields["Depends"];
  EXPECT_NE(fields["Depends"].find("libfluidsynth3 (>= "), std::string::npos) << fields["Depends"];
  EXPECT_NE(fields["Depends"].find("timgm6mb-soundfont"), std::string::npos) << fields["Depends"];

  const auto contents = RunProgram(kDpkgDeb, {"-c", deb}, out.Path());
  ASSERT_EQ(contents.exitStatus, 0) << contents.err;
  const std::map<std::string, PackedFile> files = PackedFiles(contents.out);
  std::vector<std::string> paths;
  for (const auto& [path, file] : files) {
    paths.push_back(path);
    EXPECT_EQ(file.owner, "root/root") << path;
    EXPECT_EQ(file.mode, path.rfind("usr/bin/", 0) == 0 ? "-rwxr-xr-x" : "-rw-r--r--") << path;
  }
  std::vector<std::string> expected;
  for (const std::string& file : install_testing::ExpectedFiles(".gz")) expected.push_back("usr/" + file);
  EXPECT_EQ(paths, expected);

  const std::string root = out.File("root");
  const auto unpack = RunProgram(kDpkgDeb, {"-x", deb, root}, out.Path());
  ASSERT_EQ(unpack.exitStatus, 0) << unpack.err;
  EXPECT_EQ(RunProgram(root + "/usr/bin/sngtool", {"--version"}, out.Path()).out, "sngtool " + version + "\n");
  install_testing::ExpectExamplesPlayFromACopy(root + "/usr/bin", root + "/usr/share/sng/examples");
  for (const std::string& page : install_testing::ManPages()) {
    const fs::path path(page);
    const std::string packed =
        root + "/usr/share/man/man" + path.extension().string().substr(1) + "/" + path.filename().string() + ".gz";
    const auto unzipped = RunProgram("/bin/sh", {"-c", "exec gzip -dc \"$0\"", packed}, out.Path());
    EXPECT_EQ(unzipped.exitStatus, 0) << packed << ": " << unzipped.err;
    EXPECT_TRUE(unzipped.out == testing_support::ReadFileText(page)) << packed << " is not " << page << " gzipped";
  }
}

}  // namespace
