// The input reader's size limit, on streams, pipes and files, at the edges of its blocks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "file_io.h"
#include "program_runner.h"

namespace {

using testing_support::TempDir;

// Holds ReadWholeInput to its limit on a stream named "-", a pipe and a regular file, all from one
// table of sizes. Input of exactly the limit is accepted, and one byte more is refused with a
// message naming the input and the limit. The stream and pipe tests also read what is left over,
// to show that a refusal consumes just one byte past the limit.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // i * 7 alone repeats every 256 bytes, so 64 KiB blocks would look alike; i / 251 shifts the
  // pattern. Byte 0 is 0 but byte 65536 is 5, so a swapped or repeated block shows.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

struct LimitCase {
  std::size_t size;
  std::size_t limit;
};

// Sizes around the limit and around the reader's 64 KiB first block.
const std::vector<LimitCase> kLimitCases = {
    {0, 0}, {1, 0}, {10, 10}, {11, 10}, {65535, 65536}, {65536, 65536}, {65537, 65536},
    {200000, 200000}, {200001, 200000}, {1000000, 3000000},
};

TEST(ReadWholeInput, StandardInputUpToTheLimitAndOneByteMoreAtMost) {
  for (const LimitCase& c : kLimitCases) {
    const std::string input = Pattern(c.size);
    std::istringstream in(input + "and what follows");
    std::vector<std::uint8_t> bytes;
    std::string error;
    const bool ok = sngtool::ReadWholeInput("-", in, c.limit, &bytes, &error);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 16 is the length of "and what follows", so even a case whose size equals its limit is too
    // large here.
    if (c.size + 16 <= c.limit) {
      EXPECT_TRUE(ok) << c.size << ": " << error;
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), input + "and what follows") << c.size;
    } else {
      EXPECT_FALSE(ok) << c.size;
      EXPECT_EQ(error, "<stdin>: larger than " + std::to_string(c.limit) + " bytes");
      // For size 10 and limit 10 the reader takes 11 bytes, the last being the "a" of the tail,
      // and leaves "nd what follows".
      EXPECT_EQ(rest, (input + "and what follows").substr(c.limit + 1)) << c.size;
    }
    // Now without the tail, into the same vector: bytes left from the first read would break the
    // comparison.
    std::istringstream exact(input);
    EXPECT_EQ(sngtool::ReadWholeInput("-", exact, c.limit, &bytes, &error), c.size <= c.limit) << c.size;
    if (c.size <= c.limit) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), input) << c.size;
    }
  }
}

TEST(ReadWholeInput, ReadsOneBytePastTheLimitOfAPipeAndLeavesTheRest) {
  for (const LimitCase& c : kLimitCases) {
    if (c.size <= c.limit) continue;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string input = Pattern(c.size) + std::string(100, 'x');
    // A pipe holds 64 KiB: a writer process keeps it fed.
    const pid_t writer = fork();
    if (writer == 0) {
      close(fds[0]);
      const ssize_t written = write(fds[1], input.data(), input.size());
      // _exit ends the child without running the exit handlers and buffer flushes it inherited
      // from the test process.
      _exit(written == static_cast<ssize_t>(input.size()) ? 0 : 1);
    }
    // While the parent held a write end open, the read loop below would never see the end of the
    // pipe.
    close(fds[1]);
    std::vector<std::uint8_t> bytes;
    std::string error;
    std::istringstream unused;
    // Names the pipe's read end as a path, so the reader takes its file route and not the stream.
    const std::string path = "/dev/fd/" + std::to_string(fds[0]);
    EXPECT_FALSE(sngtool::ReadWholeInput(path, unused, c.limit, &bytes, &error));
    EXPECT_EQ(error, path + ": larger than " + std::to_string(c.limit) + " bytes");
    std::string rest;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) rest.append(buffer, static_cast<std::size_t>(got));
    close(fds[0]);
    // For size 1 and limit 0, 101 bytes are sent, one is consumed and the 100 x's remain.
    EXPECT_EQ(rest, input.substr(c.limit + 1)) << c.size;
    int status = 0;
    waitpid(writer, &status, 0);
  }
}

TEST(ReadWholeInput, RegularFilesAreMeasuredFirst) {
  TempDir dir;
  for (const LimitCase& c : kLimitCases) {
    const std::string input = Pattern(c.size);
    dir.WriteText("input", input);
    std::vector<std::uint8_t> bytes;
    std::string error;
    std::istringstream unused;
    const bool ok = sngtool::ReadWholeInput(dir.File("input"), unused, c.limit, &bytes, &error);
    EXPECT_EQ(ok, c.size <= c.limit) << c.size;
    if (ok) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), input);
    } else {
      // The message carries the path as it was passed in, where the stream case has <stdin>.
      EXPECT_EQ(error, dir.File("input") + ": larger than " + std::to_string(c.limit) + " bytes");
    }
  }
}

}  // namespace
