// sngtool's -o on every kind of node a path can name, each made in a temporary folder:
// links are followed, devices, FIFOs and sockets are written in place, and no node is
// ever replaced by a regular file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"
#include "song_builder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FilesIn;
using testing_support::ReadFileText;
using testing_support::RunProgram;
using testing_support::TempDir;

// Each test makes its nodes in a fresh temporary folder, runs sngtool there with -o naming one of
// them, and then checks three things: the message and exit status, the bytes that arrived, and the
// folder afterwards. Expected bytes come from PreludeText, the same disassembly taken from
// standard output. The closing checks of node types and folder listings matter as much as the
// bytes, since they show a replaced node or a leftover temporary.
const std::string kSong = EXAMPLES_DIR "/prelude.sng";

std::string PreludeText() {
  // The static is filled by the first call, so sngtool runs once for this text however many checks
  // compare against it.
  static const std::string text = [] {
    TempDir dir;
    return RunProgram(SNGTOOL_PATH, {"disasm", kSong}, dir.Path()).out;
  }();
  return text;
}

bool IsCharacterDevice(const std::string& path, unsigned major, unsigned minor) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link to a device does not count as one.
  return lstat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) && ::major(info.st_rdev) == major &&
         ::minor(info.st_rdev) == minor;
}

TEST(OutputPaths, LinksAreFollowedAndTheirTargetsReplacedBesideThem) {
  TempDir dir;
  fs::create_directory(dir.File("songs"));
  dir.WriteText("songs/old.txt", "old text\n");
  // Mode 0640 differs from the 0644 that a new file gets under the common umask 022, so the check
  // after the loop can tell whether the mode was kept.
  chmod(dir.File("songs/old.txt").c_str(), 0640);
  fs::create_symlink("songs/old.txt", dir.File("link.txt"));
  fs::create_symlink("link.txt", dir.File("chain.txt"));                     // a chain of two
  fs::create_symlink("new.txt", dir.File("songs/dangling.txt"));             // relative to its folder
  // Followed step by step, this leads to songs/dangling.txt and from there to songs/new.txt, which
  // does not exist yet. Resolving the second link from the top folder would wrongly create new.txt
  // there.
  fs::create_symlink("songs/dangling.txt", dir.File("to-dangling.txt"));

  struct Case {
    std::string output;
    std::string written;  // the file that holds the text afterwards
  };
  const std::vector<Case> cases = {
      {"link.txt", "songs/old.txt"},
      {"chain.txt", "songs/old.txt"},
      {"to-dangling.txt", "songs/new.txt"},
  };
  for (const Case& c : cases) {
    // The first two cases write the same file. Resetting it keeps the first one's output from
    // satisfying the second.
    dir.WriteText("songs/old.txt", "old text\n");
    const auto result = RunProgram(SNGTOOL_PATH, {"disasm", kSong, "-o", c.output}, dir.Path());
    EXPECT_EQ(result.err, "") << c.output;
    EXPECT_EQ(result.exitStatus, 0) << c.output;
    EXPECT_EQ(ReadFileText(dir.File(c.written)), PreludeText()) << c.output;
  }
  for (const char* link : {"link.txt", "chain.txt", "to-dangling.txt", "songs/dangling.txt"}) {
    EXPECT_TRUE(fs::is_symlink(dir.File(link))) << link;
  }
  EXPECT_EQ(fs::status(dir.File("songs/old.txt")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // No temporary is left anywhere.
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"songs", "link.txt", "chain.txt", "to-dangling.txt"}));
  // new.txt appears here because the dangling link's target was created. A temporary left beside a
  // target would show up as an extra name.
  EXPECT_EQ(FilesIn(dir.File("songs")), (std::set<std::string>{"old.txt", "new.txt", "dangling.txt"}));
}

TEST(OutputPaths, ALinkToAnOwnDescriptorWritesToIt) {
  // What /dev/stdout is, made in the temporary folder: the bytes go to the descriptor,
  // whatever it is open on, and the file behind it is not replaced.
  TempDir dir;
  // /proc/self is resolved by the process that opens it, so the link means sngtool's standard
  // output, not the test's.
  fs::create_symlink("/proc/self/fd/1", dir.File("stdout"));
  fs::create_symlink("stdout", dir.File("stdout-chain"));
  auto result = RunProgram(SNGTOOL_PATH, {"disasm", kSong, "-o", "stdout-chain"}, dir.Path());
  EXPECT_EQ(result.out, PreludeText());
  EXPECT_EQ(result.exitStatus, 0);

  dir.WriteText("trace.txt", "");
  struct stat before {}, after {};
  // The inode number identifies the file itself: a new file renamed over trace.txt would hold the
  // same text under another inode.
  ASSERT_EQ(stat(dir.File("trace.txt").c_str(), &before), 0);
  testing_support::RunOptions options;
  options.standardOutputPath = dir.File("trace.txt");
  result = RunProgram(SNGTOOL_PATH, {"disasm", kSong, "-o", "stdout"}, dir.Path(), options);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(ReadFileText(dir.File("trace.txt")), PreludeText());
  ASSERT_EQ(stat(dir.File("trace.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_TRUE(fs::is_symlink(dir.File("stdout")));
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"stdout", "stdout-chain", "trace.txt"}));
}

TEST(OutputPaths, AFifoIsWrittenInPlace) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  std::string received;
  std::atomic<bool> done = false;
  // Opening a FIFO for reading blocks until a writer opens it, and the other way round, so the
  // reader needs a thread of its own, started before sngtool runs.
  std::thread reader([&] {
    received = ReadFileText(dir.File("fifo"));
    done = true;
  });
  const auto result = RunProgram(SNGTOOL_PATH, {"disasm", kSong, "-o", "fifo"}, dir.Path());
  // Should the program never have opened the FIFO, a writer of our own lets the reader go.
  while (!done) {
    // With O_NONBLOCK this open fails at once when nobody is reading, rather than hanging the
    // test. When the reader is still waiting, opening and closing without a byte gives it an end
    // of file. The loop repeats because the reader may not have reached its open yet.
    const int writer = open(dir.File("fifo").c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader.join();
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
  // Read only after the join, when the reader thread can no longer be writing to it.
  EXPECT_EQ(received, PreludeText());
  EXPECT_TRUE(fs::is_fifo(dir.File("fifo")));
  EXPECT_EQ(FilesIn(dir.Path()), std::set<std::string>{"fifo"});
}

TEST(OutputPaths, DirectoriesAndSocketsAreRefused) {
  TempDir dir;
  fs::create_directory(dir.File("folder"));
  fs::create_symlink("folder", dir.File("folder-link"));
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir.File("socket");
  // sun_path has a fixed size. Strictly less leaves room for the terminating zero, which the copy
  // below includes.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // Binding creates the socket's node in the folder. The node outlives the descriptor, so it can
  // still be checked after close.
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  struct Case {
    std::string output;
    std::string err;
  };
  // The messages carry the system's texts for EISDIR and for ENXIO, which Linux gives when a
  // socket's node is opened as a file. They name the path as it was given, so folder-link is
  // reported and not its target.
  const std::vector<Case> cases = {
      {"folder", "sngtool: folder: cannot write: Is a directory\n"},
      {"folder-link", "sngtool: folder-link: cannot write: Is a directory\n"},
      {"socket", "sngtool: socket: cannot write: No such device or address\n"},
  };
  for (const Case& c : cases) {
    const auto result = RunProgram(SNGTOOL_PATH, {"midi", kSong, "-o", c.output}, dir.Path());
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exitStatus, 1);
  }
  close(listener);
  EXPECT_TRUE(fs::is_socket(dir.File("socket")));
  // A folder given as output must not receive a file inside it either.
  EXPECT_TRUE(fs::is_empty(dir.File("folder")));
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"folder", "folder-link", "socket"}));
}

TEST(OutputPaths, DeviceNodesAreWrittenInPlaceAndNeverReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "making device nodes with mknod needs root";
  TempDir dir;
  // Linux's numbers for /dev/null and /dev/full: the first accepts and discards what is written,
  // the second fails each write with ENOSPC. Even root may be denied mknod, in a container for
  // instance, and then the test is skipped.
  if (mknod(dir.File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod(dir.File("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "mknod is not allowed here: " << std::strerror(errno);
  }
  fs::create_symlink("full", dir.File("full-link"));
  dir.WriteText("song.txt", "song-end\n");
  const std::string kFull = "cannot write: No space left on device\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int exitStatus;
  };
  // All three writing commands meet both devices, so each must succeed on one and report the
  // failed write on the other. Every case keeps the output name at index 3 of its arguments, which
  // the failure messages below rely on.
  const std::vector<Case> cases = {
      {{"disasm", kSong, "-o", "null"}, "", 0},
      {{"asm", "song.txt", "-o", "null"}, "", 0},
      {{"midi", kSong, "-o", "null"}, "", 0},
      {{"disasm", kSong, "-o", "full"}, "sngtool: full: " + kFull, 1},
      {{"asm", "song.txt", "-o", "full"}, "sngtool: full: " + kFull, 1},
      {{"midi", kSong, "-o", "full"}, "sngtool: full: " + kFull, 1},
      {{"disasm", kSong, "-o", "full-link"}, "sngtool: full-link: " + kFull, 1},
  };
  for (const Case& c : cases) {
    const auto result = RunProgram(SNGTOOL_PATH, c.args, dir.Path());
    EXPECT_EQ(result.err, c.err) << c.args[0] << " -o " << c.args[3];
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.args[0] << " -o " << c.args[3];
  }
  // An exit status of 0 would also follow from replacing the node by a regular file, so the type
  // and the device numbers are checked again.
  EXPECT_TRUE(IsCharacterDevice(dir.File("null"), 1, 3));
  EXPECT_TRUE(IsCharacterDevice(dir.File("full"), 1, 7));
  EXPECT_TRUE(fs::is_symlink(dir.File("full-link")));
  EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"null", "full", "full-link", "song.txt"}));
}

}  // namespace
