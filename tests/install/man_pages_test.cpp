// The manual pages in man/: mandoc's lint finds nothing to say about any of them, each
// renders under its own name, and sngtool(1) documents every command the tool lists.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "install_layout.h"
#include "program_runner.h"
#include "song_builder.h"

namespace {

// Each test drives an external program and reads its text output. One test lints and renders every
// installed page. The other takes the command list from the tool's own help and looks for each
// command in both the source and the rendered form of sngtool.1, so a newly listed command fails
// until its page covers it.
const std::string kMandoc = "/usr/bin/mandoc";

// mandoc's plain text, without the overstrikes that make bold and underline.
std::string RenderPage(const std::string& page) {
  const auto rendered = testing_support::RunProgram(kMandoc, {"-T", "ascii", page}, MAN_DIR);
  EXPECT_EQ(rendered.exitStatus, 0) << page << ": " << rendered.err;
  std::string text;
  for (char c : rendered.out) {
    // For bold, mandoc prints a letter, a backspace and the letter again, and for underline an
    // underscore, a backspace and the letter. Dropping the character before each backspace turns
    // "N\bNA\bA" into "NA".
    if (c == '\b') {
      if (!text.empty()) text.pop_back();
    } else {
      text += c;
    }
  }
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(ManPages, PassMandocLintWithoutAMessageAndRenderUnderTheirName) {
  ASSERT_TRUE(std::filesystem::exists(kMandoc)) << "install Debian's mandoc";
  const std::vector<std::string> pages = install_testing::ManPages();
  // An empty list would let the loop below pass without checking a page.
  ASSERT_GE(pages.size(), 4u);
  for (const std::string& page : pages) {
    const auto lint = testing_support::RunProgram(kMandoc, {"-T", "lint", page}, MAN_DIR);
    EXPECT_EQ(lint.exitStatus, 0) << page;
    EXPECT_EQ(lint.out + lint.err, "") << page;

    const std::filesystem::path path(page);
    const std::string name = path.stem().string();
    const std::string text = RenderPage(page);
    // For sngtool.1 the stem is "sngtool" and the extension ".1", so the text must begin with
    // "SNGTOOL(1)".
    EXPECT_EQ(text.rfind(Upper(name) + "(" + path.extension().string().substr(1) + ")", 0), 0u) << page;
    EXPECT_NE(text.find("\nNAME\n       " + name + " - "), std::string::npos) << page;
    EXPECT_NE(text.find("\nDESCRIPTION\n"), std::string::npos) << page;
  }
}

// The commands `sngtool --help` lists, in its order.
std::vector<std::string> ListedCommands() {
  const auto help = testing_support::RunProgram(SNGTOOL_PATH, {"--help"}, MAN_DIR);
  std::istringstream lines(help.out);
  std::vector<std::string> commands;
  std::string line;
  // This loop consumes the heading too, so the next one starts at the first command and ends at a
  // blank line. Without the heading the list stays empty, which the caller's minimum rejects.
  while (std::getline(lines, line) && line != "commands:") {}
  while (std::getline(lines, line) && !line.empty()) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    commands.push_back(command);
  }
  return commands;
}

TEST(ManPages, SngtoolHasASubsectionAndASynopsisLineForEveryCommand) {
  const std::vector<std::string> commands = ListedCommands();
  ASSERT_GE(commands.size(), 3u);
  const std::string source = testing_support::ReadFileText(std::string(MAN_DIR) + "/sngtool.1");
  const std::string text = RenderPage(std::string(MAN_DIR) + "/sngtool.1");
  const std::size_t synopsisEnd = text.find("\nDESCRIPTION\n");
  // Cut here, so that a mention further down the page cannot pass for a synopsis line.
  const std::string synopsis = text.substr(0, synopsisEnd);
  for (const std::string& command : commands) {
    EXPECT_NE(source.find("\n.SS " + command + "\n"), std::string::npos)
        << "sngtool.1 has no subsection '.SS " << command << "' under COMMANDS";
    const std::string synopsisLine = "\n       sngtool " + command;
    // The space or newline after the name keeps a longer command that starts with the same letters
    // from matching.
    EXPECT_TRUE(synopsis.find(synopsisLine + " ") != std::string::npos ||
                synopsis.find(synopsisLine + "\n") != std::string::npos)
        << "the SYNOPSIS of sngtool.1 has no line for " << command;
  }
}

}  // namespace
