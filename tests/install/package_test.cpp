// The Debian packages that `make package` builds, made by CPack into a folder of the
// test's own: sng-tools (the programs, their manual pages and the example songs),
// libsongkit-dev (the song library) and, where the Python module is built,
// python3-songkit. Their control fields (dpkg-deb -I), their files
// and folders with owners and modes (dpkg-deb -c), what they unpack to (programs that
// play the examples, gzipped pages and changelogs, a library that a program builds
// against, a module that Debian's python3 imports), and what lintian says of them:
// only what packaging/README.md lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "install_layout.h"
#include "program_runner.h"
#include "song_builder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileText;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::TempDir;

const std::string kDpkgDeb = "/usr/bin/dpkg-deb";
const std::string kLintian = "/usr/bin/lintian";
const std::string kPackaging = PROJECT_DIR "/packaging";

std::string Trimmed(const std::string& text) {
  const std::size_t end = text.find_last_not_of(" \n");
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The packages CPack made from the build tree, and what names them.
struct Packages {
  TempDir out;
  std::string version;       // as `sngtool --version` prints it
  std::string architecture;  // dpkg's, such as amd64
  std::string multiarch;     // Debian's libdir below /usr/lib, such as x86_64-linux-gnu
  std::string tools;         // the .deb files
  std::string library;
  std::string python;        // none in a build without the Python module
};

void MakePackages(Packages& packages) {
  ASSERT_TRUE(fs::exists(kDpkgDeb)) << "install Debian's dpkg";
  RunOptions slow;
  slow.timeoutSeconds = 300;
  const std::string out = packages.out.Path();
  const auto pack = RunProgram(CPACK_PATH, {"-G", "DEB", "-B", out, "--config", BUILD_DIR "/CPackConfig.cmake"},
                               BUILD_DIR, slow);
  ASSERT_EQ(pack.exitStatus, 0) << pack.out << pack.err;
  packages.version = Trimmed(RunProgram(SNGTOOL_PATH, {"--version"}, out).out).substr(8);
  packages.architecture = Trimmed(RunProgram("/usr/bin/dpkg", {"--print-architecture"}, out).out);
  const auto multiarch = RunProgram("/usr/bin/dpkg-architecture", {"-qDEB_HOST_MULTIARCH"}, out);
  ASSERT_EQ(multiarch.exitStatus, 0) << "install Debian's dpkg-dev: " << multiarch.err;
  packages.multiarch = Trimmed(multiarch.out);
  const std::string suffix = "_" + packages.version + "_" + packages.architecture + ".deb";
  packages.tools = "sng-tools" + suffix;
  packages.library = "libsongkit-dev" + suffix;
  std::set<std::string> expected = {packages.library, packages.tools};
  if (!install_testing::PythonFiles().empty()) {
    packages.python = "python3-songkit" + suffix;
    expected.insert(packages.python);
  }
  std::set<std::string> debs;
  for (const std::string& name : testing_support::FilesIn(out)) {
    if (fs::path(name).extension() == ".deb") debs.insert(name);
  }
  ASSERT_EQ(debs, expected) << pack.out;
  packages.tools = packages.out.File(packages.tools);
  packages.library = packages.out.File(packages.library);
  if (!packages.python.empty()) packages.python = packages.out.File(packages.python);
}

// The fields of `dpkg-deb -I` output; a field's continuation lines follow its first
// line, each after a newline and without the leading space.
std::map<std::string, std::string> ControlFields(const std::string& deb) {
  const auto info = RunProgram(kDpkgDeb, {"-I", deb}, "/");
  EXPECT_EQ(info.exitStatus, 0) << info.err;
  std::map<std::string, std::string> fields;
  std::string last;
  for (const std::string& line : Lines(info.out)) {
    const std::size_t colon = line.find(": ");
    if (line.size() > 2 && line.substr(0, 2) == "  " && !last.empty()) {
      fields[last] += "\n" + line.substr(2);
    } else if (line.size() > 1 && line[0] == ' ' && line[1] != ' ' && colon != std::string::npos) {
      last = line.substr(1, colon - 1);
      fields[last] = line.substr(colon + 2);
    } else {
      last.clear();
    }
  }
  return fields;
}

// The maintainer of the changelog's latest entry: its ` -- NAME <ADDRESS>  DATE` line.
std::string ChangelogMaintainer() {
  for (const std::string& line : Lines(ReadFileText(kPackaging + "/changelog"))) {
    if (line.rfind(" -- ", 0) == 0) return line.substr(4, line.find("  ", 4) - 4);
  }
  return "";
}

// What every package declares alike: its name, the version of the tools, dpkg's
// architecture, the project's maintainer, priority, and a synopsis with a long text.
void ExpectCommonFields(const std::map<std::string, std::string>& fields, const std::string& name,
                        const Packages& packages) {
  EXPECT_EQ(fields.at("Package"), name);
  EXPECT_EQ(fields.at("Version"), packages.version);
  EXPECT_EQ(fields.at("Architecture"), packages.architecture);
  EXPECT_EQ(fields.at("Priority"), "optional");
  EXPECT_EQ(fields.at("Maintainer"), ChangelogMaintainer());
  const std::vector<std::string> description = Lines(fields.at("Description"));
  EXPECT_GE(description.size(), 4u) << fields.at("Description");
  EXPECT_NE(Trimmed(description.at(0)), "");
}

// The files of `dpkg-deb -c` output, without the leading "./", mapped to their mode and
// owner; each folder must be root's with mode 0755.
std::map<std::string, std::string> PackedFiles(const std::string& deb) {
  const auto contents = RunProgram(kDpkgDeb, {"-c", deb}, "/");
  EXPECT_EQ(contents.exitStatus, 0) << contents.err;
  std::map<std::string, std::string> files;
  for (const std::string& line : Lines(contents.out)) {
    const std::vector<std::string> words = Words(line);
    if (words.size() != 6) {
      ADD_FAILURE() << "unexpected line from dpkg-deb -c: " << line;
      continue;
    }
    const std::string& mode = words[0];
    const std::string path = words[5].substr(words[5].rfind("./", 0) == 0 ? 2 : 0);
    if (mode[0] == 'd') {
      EXPECT_EQ(mode + " " + words[1], "drwxr-xr-x root/root") << path;
    } else {
      files[path] = mode + " " + words[1];
    }
  }
  return files;
}

// The copyright file and the changelog of `package`, unpacked below `root`, are the
// ones in packaging/, the changelog gzipped, with an entry for the packed version on top.
void ExpectDocumentation(const std::string& root, const std::string& package, const std::string& version) {
  const std::string doc = root + "/usr/share/doc/" + package;
  EXPECT_EQ(ReadFileText(doc + "/copyright"), ReadFileText(kPackaging + "/copyright"));
  const auto changelog = RunProgram("/bin/sh", {"-c", "exec gzip -dc \"$0\"", doc + "/changelog.gz"}, root);
  EXPECT_EQ(changelog.exitStatus, 0) << changelog.err;
  EXPECT_TRUE(changelog.out == ReadFileText(kPackaging + "/changelog")) << doc << "/changelog.gz";
  EXPECT_EQ(changelog.out.rfind("sng-tools (" + version + ") ", 0), 0u) << changelog.out.substr(0, 80);
}

void Unpack(const std::string& deb, const std::string& root) {
  const auto unpack = RunProgram(kDpkgDeb, {"-x", deb, root}, "/");
  ASSERT_EQ(unpack.exitStatus, 0) << unpack.err;
}

TEST(Package, TheToolsPackageHoldsTheProgramsPagesAndExamples) {
  Packages packages;
  ASSERT_NO_FATAL_FAILURE(MakePackages(packages));

  const std::map<std::string, std::string> fields = ControlFields(packages.tools);
  ExpectCommonFields(fields, "sng-tools", packages);
  EXPECT_EQ(fields.at("Section"), "sound");
  // Found by dpkg-shlibdeps from the libraries the programs link.
  EXPECT_NE(fields.at("Depends").find("libc6 (>= "), std::string::npos) << fields.at("Depends");
  EXPECT_NE(fields.at("Depends").find("libstdc++6 (>= "), std::string::npos) << fields.at("Depends");
  // ... and the SoundFont that sngtool render plays with.
  EXPECT_NE(fields.at("Depends").find("libfluidsynth3 (>= "), std::string::npos) << fields.at("Depends");
  EXPECT_NE(fields.at("Depends").find("timgm6mb-soundfont"), std::string::npos) << fields.at("Depends");

  std::map<std::string, std::string> expected;
  for (const std::string& file : install_testing::ToolFiles(".gz")) {
    expected["usr/" + file] = file.rfind("bin/", 0) == 0 ? "-rwxr-xr-x root/root" : "-rw-r--r-- root/root";
  }
  expected["usr/share/doc/sng-tools/changelog.gz"] = expected["usr/share/doc/sng-tools/copyright"] =
      "-rw-r--r-- root/root";
  EXPECT_EQ(PackedFiles(packages.tools), expected);

  const std::string root = packages.out.File("root");
  ASSERT_NO_FATAL_FAILURE(Unpack(packages.tools, root));
  EXPECT_EQ(RunProgram(root + "/usr/bin/sngtool", {"--version"}, root).out, "sngtool " + packages.version + "\n");
  install_testing::ExpectExamplesPlayFromACopy(root + "/usr/bin", root + "/usr/share/sng/examples");
  for (const std::string& page : install_testing::ManPages()) {
    const fs::path path(page);
    const std::string packed =
        root + "/usr/share/man/man" + path.extension().string().substr(1) + "/" + path.filename().string() + ".gz";
    const auto unzipped = RunProgram("/bin/sh", {"-c", "exec gzip -dc \"$0\"", packed}, root);
    EXPECT_EQ(unzipped.exitStatus, 0) << packed << ": " << unzipped.err;
    EXPECT_TRUE(unzipped.out == ReadFileText(page)) << packed << " is not " << page << " gzipped";
  }
  ExpectDocumentation(root, "sng-tools", packages.version);
}

// The library lies in Debian's multiarch libdir, and the README's example program builds
// against the unpacked package both ways the README shows (pkg-config and the compiler
// alone, and CMake's find_package) and checks songs as `sngtool check` does.
TEST(Package, TheLibraryPackageHoldsALibraryThatProgramsBuildAgainst) {
  Packages packages;
  ASSERT_NO_FATAL_FAILURE(MakePackages(packages));

  const std::map<std::string, std::string> fields = ControlFields(packages.library);
  ExpectCommonFields(fields, "libsongkit-dev", packages);
  EXPECT_EQ(fields.at("Section"), "libdevel");
  EXPECT_EQ(fields.count("Depends"), 0u) << fields.at("Depends");

  std::map<std::string, std::string> expected;
  for (const std::string& file : install_testing::LibraryFiles("lib/" + packages.multiarch)) {
    expected["usr/" + file] = "-rw-r--r-- root/root";
  }
  expected["usr/share/doc/libsongkit-dev/changelog.gz"] = expected["usr/share/doc/libsongkit-dev/copyright"] =
      "-rw-r--r-- root/root";
  EXPECT_EQ(PackedFiles(packages.library), expected);

  const std::string root = packages.out.File("root");
  ASSERT_NO_FATAL_FAILURE(Unpack(packages.library, root));
  ExpectDocumentation(root, "libsongkit-dev", packages.version);

  TempDir build;
  const std::string example = EXAMPLES_DIR "/library";
  RunOptions slow;
  slow.timeoutSeconds = 300;
  const auto flags = RunProgram("/usr/bin/env",
                                {"PKG_CONFIG_PATH=" + root + "/usr/lib/" + packages.multiarch + "/pkgconfig",
                                 "pkg-config", "--cflags", "--libs", "songkit"},
                                build.Path());
  ASSERT_EQ(flags.exitStatus, 0) << flags.err;
  std::vector<std::string> args = {"-std=c++20", "-o", build.File("with_pkg_config"), example + "/check_songs.cpp"};
  for (const std::string& word : Words(flags.out + " " SANITIZE_FLAGS)) args.push_back(word);
  const auto compile = RunProgram(CXX_COMPILER, args, build.Path(), slow);
  ASSERT_EQ(compile.exitStatus, 0) << compile.err;

  const auto configure = RunProgram(CMAKE_PATH,
                                    {"-S", example, "-B", build.File("cmake"), "-DCMAKE_PREFIX_PATH=" + root + "/usr",
                                     "-DCMAKE_CXX_COMPILER=" CXX_COMPILER, "-DCMAKE_CXX_FLAGS=" SANITIZE_FLAGS,
                                     "-DCMAKE_EXE_LINKER_FLAGS=" SANITIZE_FLAGS},
                                    build.Path(), slow);
  ASSERT_EQ(configure.exitStatus, 0) << configure.out << configure.err;
  const auto cmakeBuild = RunProgram(CMAKE_PATH, {"--build", build.File("cmake")}, build.Path(), slow);
  ASSERT_EQ(cmakeBuild.exitStatus, 0) << cmakeBuild.out << cmakeBuild.err;

  const std::vector<std::string> songs = {"entertan.sng", "prelude.sng"};
  std::vector<std::string> checkArgs = {"check"};
  checkArgs.insert(checkArgs.end(), songs.begin(), songs.end());
  const auto checked = RunProgram(SNGTOOL_PATH, checkArgs, EXAMPLES_DIR);
  for (const std::string& program : {build.File("with_pkg_config"), build.File("cmake/check_songs")}) {
    const auto run = RunProgram(program, songs, EXAMPLES_DIR);
    EXPECT_EQ(run.exitStatus, checked.exitStatus) << program;
    EXPECT_EQ(run.out, checked.out) << program;
  }
}

#ifdef PYTHON_MODULE_FILE
// The module lies where Debian's python3 finds it under /usr, depends on the python3 it
// is built for and on numpy, and the unpacked module, imported by that python3, checks
// and traces the examples as sngtool does.
TEST(Package, ThePythonPackageHoldsAModuleThatDebiansPythonImports) {
  Packages packages;
  ASSERT_NO_FATAL_FAILURE(MakePackages(packages));

  const std::map<std::string, std::string> fields = ControlFields(packages.python);
  ExpectCommonFields(fields, "python3-songkit", packages);
  EXPECT_EQ(fields.at("Section"), "python");
  const std::string& depends = fields.at("Depends");
  for (const std::string wanted : {"python3 (>= 3.", "python3 (<< 3.", "python3-numpy", "libc6 (>= ", "libstdc++6 (>= "}) {
    EXPECT_NE(depends.find(wanted), std::string::npos) << depends;
  }

  std::map<std::string, std::string> expected;
  for (const std::string& file : install_testing::PythonFiles()) expected["usr/" + file] = "-rw-r--r-- root/root";
  expected["usr/share/doc/python3-songkit/changelog.gz"] = expected["usr/share/doc/python3-songkit/copyright"] =
      "-rw-r--r-- root/root";
  EXPECT_EQ(PackedFiles(packages.python), expected);

  const std::string root = packages.out.File("root");
  ASSERT_NO_FATAL_FAILURE(Unpack(packages.python, root));
  ExpectDocumentation(root, "python3-songkit", packages.version);
  const std::string script =
      "import json, sys, songkit\n"
      "assert songkit.__file__.startswith(sys.argv[1]), songkit.__file__\n"
      "for name in ('entertan.sng', 'prelude.txt'):\n"
      "    song = songkit.Song.read(name)\n"
      "    print(json.dumps({'file': name, 'problems': [p.as_dict() for p in song.check()]}))\n"
      "sys.stdout.flush()\n"
      "sys.stdout.buffer.write(songkit.Song.read('prelude.sng').trace('songsim').stdout)\n";
  const std::string dist = root + "/usr/lib/python3/dist-packages";
  // Python's own memory is not this project's to hold to the leak checks of a sanitizer build.
  const auto run = RunProgram("/usr/bin/env",
                              {"PYTHONPATH=" + dist, "LD_PRELOAD=" PYTHON_PRELOAD, "ASAN_OPTIONS=detect_leaks=0",
                               PYTHON_EXECUTABLE, "-c", script, dist},
                              EXAMPLES_DIR);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const auto checked = RunProgram(SNGTOOL_PATH, {"check", "--json", "entertan.sng", "prelude.txt"}, EXAMPLES_DIR);
  const auto traced = RunProgram(SNGTOOL_PATH, {"trace", "--for", "songsim", "prelude.sng"}, EXAMPLES_DIR);
  // Python's json writes ", " and ": " as check --json does.
  EXPECT_TRUE(run.out == checked.out + traced.out) << run.out.substr(0, 400);
}
#endif

// A line of lintian's report: `X: PACKAGE: TAG ...`, X being E, W, I and so on, the
// package's name of lower-case letters, digits and + . -.
bool IsLintianLine(std::string_view line) {
  const auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (line.size() < 4 || line[0] < 'A' || line[0] > 'Z' || line.substr(1, 2) != ": ") return false;
  const std::size_t end = line.find(": ", 3);
  if (end == std::string_view::npos || end == 3 || !lowerOrDigit(line[3]) || end + 2 >= line.size()) return false;
  for (const char c : line.substr(3, end - 3)) {
    if (!lowerOrDigit(c) && c != '+' && c != '.' && c != '-') return false;
  }
  return lowerOrDigit(line[end + 2]);
}

// The lines of lintian's report in `text`.
std::multiset<std::string> LintianLines(const std::string& text) {
  std::multiset<std::string> lines;
  for (const std::string& line : Lines(text)) {
    if (IsLintianLine(line)) lines.insert(line);
  }
  return lines;
}

// lintian, overrides off and its informational tags shown, finds no error in any
// package and says exactly what packaging/README.md lists that it still says.
TEST(Package, LintianSaysOfEveryPackageOnlyWhatThePackagingPageLists) {
  ASSERT_TRUE(fs::exists(kLintian)) << "install Debian's lintian";
  Packages packages;
  ASSERT_NO_FATAL_FAILURE(MakePackages(packages));
  const std::multiset<std::string> listed = LintianLines(ReadFileText(PROJECT_DIR "/packaging/README.md"));

  RunOptions slow;
  slow.timeoutSeconds = 300;
  std::vector<std::string> args = {"--no-override", "--display-info", packages.tools, packages.library};
  if (!packages.python.empty()) args.push_back(packages.python);
  const auto lintian = RunProgram(kLintian, args, packages.out.Path(), slow);
  EXPECT_EQ(lintian.exitStatus, 0) << lintian.out << lintian.err;
  const std::multiset<std::string> said = LintianLines(lintian.out);
  for (const std::string& line : said) EXPECT_NE(line.substr(0, 3), "E: ") << line;
  EXPECT_EQ(said, listed);
}

}  // namespace
