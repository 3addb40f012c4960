#pragma once
// What an installation of the tools holds, read from the sources, and a check that
// installed programs play the installed example songs.
#include <string>
#include <vector>

namespace install_testing {

// The manual pages of man/, as full paths, sorted.
std::vector<std::string> ManPages();

// The files an installation holds, relative to its prefix and sorted: the three
// programs in bin/, every page of man/ in share/man/manN/ (its name followed by
// `pageSuffix`, ".gz" in the package), the example songs and texts in
// share/sng/examples/, and the song library in lib/ with its headers in include/.
std::vector<std::string> ExpectedFiles(const std::string& pageSuffix);

// The regular files below `root`, relative to it and sorted.
std::vector<std::string> FilesBelow(const std::string& root);

// Copies `examplesDir` to a folder of its own and plays the songs there with the
// programs in `binDir`, as a user of the installed tools does; songsim must print
// what the built songsim prints for the sources' examples.
void ExpectExamplesPlayFromACopy(const std::string& binDir, const std::string& examplesDir);

}  // namespace install_testing
