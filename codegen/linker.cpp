// Linking object modules: the link state that the reporters read.
#include "codegen/linker.h"

// Nothing sets it yet: modules are read by the link step, which comes with project builds.
std::string kvx::linkModulePath;
