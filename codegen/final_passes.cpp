// Final passes: the routines the build calls after the assembly pass.
#include "codegen/final_passes.h"

void Gen_Output_Pass(const char* /*path*/)
{
    // For now the image is left as the assembly pass made it: no checks, options or sums.
}

void Gen_Code_Option_Pass(const char* /*path*/)
{
    // For now the code options are left as the source gave them.
}
