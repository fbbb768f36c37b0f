// Linking object modules: the link state that the reporters read.
#include "codegen/linker.h"

#include "asm/diagnostics.h"

// Nothing sets it yet: modules are read by the link step, which comes with project builds.
std::string kvx::linkModulePath;

void Link_Read_Library_For_Link(std::string_view libPath)
{
    // Object modules cannot be linked yet: the link says so and stops.
    const std::string name(libPath);
    Asm_Print_Error("Linking object modules is not available yet: %s is not read", name.c_str());
    Asm_Stop_Assembly();
}
