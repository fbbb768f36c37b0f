// The version text the titles show, taken from the executable's own file name.
#pragma once

#include <string>

namespace kvx {

// The version of an executable file name (with or without a ".EXE"-style extension): a name
// whose second character is "0" followed by a digit gives the name without its first
// character; a name ending in digits gives them as "d.ddddd", "d.ddd" or "d.dd"; any other
// name gives itself. A name with "_7301CAL" at positions 5 to 12 gets the prefix "CAL-".
std::string versionFromProgramName(const std::string& fileName);

// The running executable's file name (without its folder).
std::string programFileName();

}  // namespace kvx
