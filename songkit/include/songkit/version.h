#pragma once
// The version of the song tools and of this library: sngtool --version prints it, and
// the installed package, CMake package and pkg-config file carry it.
#include <string_view>

namespace songkit {

inline constexpr std::string_view kVersion = "0.1.0";

}  // namespace songkit
