#pragma once
// What an installation of the tools holds, read from the sources, and a check that
// installed programs play the installed example songs.
#include <string>
#include <vector>

namespace install_testing {

// The manual pages of man/, as full paths, sorted.
std::vector<std::string> ManPages();

// The tools' files, relative to the prefix and sorted: the three programs in bin/,
// every page of man/ in share/man/manN/ (its name followed by `pageSuffix`, ".gz" in
// the package), and the example songs and texts in share/sng/examples/.
std::vector<std::string> ToolFiles(const std::string& pageSuffix);

// The song library's files, relative to the prefix and sorted: the archive, its CMake
// package and its pkg-config file in `libDir`, and its public headers in include/songkit/:
// those of songkit/include/songkit/ and version.h, which the build makes.
std::vector<std::string> LibraryFiles(const std::string& libDir);

// The Python module's files, relative to the prefix and sorted: the module and its stubs
// in lib/python3/dist-packages/; none in a build without the module.
std::vector<std::string> PythonFiles();

// The files `cmake --install` puts under its prefix, sorted: the tools', the library's
// in lib/ and the Python module's.
std::vector<std::string> InstalledFiles();

// The regular files below `root`, relative to it and sorted.
std::vector<std::string> FilesBelow(const std::string& root);

// Copies `examplesDir` to a folder of its own and plays the songs there with the
// programs in `binDir`, as a user of the installed tools does; songsim must print
// what the built songsim prints for the sources' examples.
void ExpectExamplesPlayFromACopy(const std::string& binDir, const std::string& examplesDir);

}  // namespace install_testing
