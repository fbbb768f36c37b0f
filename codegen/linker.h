// Linking object modules: the link state that the reporters read.
#pragma once

#include <string>

namespace kvx {
// The path of the object module being read; empty while none is.
extern std::string linkModulePath;
}  // namespace kvx
