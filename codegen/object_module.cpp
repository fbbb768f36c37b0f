// Object modules.
#include "codegen/object_module.h"

#include <string>

#include "asm/diagnostics.h"

void Link_Write_Library(std::string_view path)
{
    // Object modules cannot be written yet: the build says so and fails.
    const std::string name(path);
    Asm_Print_Error("Library modules are not available yet: %s is not written", name.c_str());
}
