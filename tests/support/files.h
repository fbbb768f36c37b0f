// Reading a file the tests wrote or a build produced, byte for byte.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace kvxtest {

// The whole file as bytes; empty when it cannot be opened.
inline std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace kvxtest
