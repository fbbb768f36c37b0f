// Final passes: the routines the build calls after the assembly pass.
#include "codegen/final_passes.h"

#include "codegen/chip_params.h"
#include "codegen/emit.h"

std::uint32_t g_UsedSize = 0;
std::uint32_t g_UsedCodeEnd = 0;
std::uint16_t g_MaskOptionWord = 0;
std::int32_t g_VromUsed = 0;
std::int32_t g_VromMax = 0;
std::int32_t g_VromFree = 0;

void Gen_Output_Pass(const char* /*path*/)
{
    // For now the pass only takes the used size and the VROM figures of the report; the image
    // is left as the assembly pass made it (no checks, options, fill or sums).
    g_UsedCodeEnd = g_CodeEnd;
    g_UsedSize = g_HighestUsed;
    const std::uint32_t prom = static_cast<std::uint32_t>(g_PromStart);
    if (g_HighestUsed < prom)
        g_HighestUsed = prom;
    g_VromUsed = static_cast<std::int32_t>(g_HighestUsed - prom);
    g_VromMax = static_cast<std::int32_t>(g_ChipRecord.romSize - prom);
    g_VromFree = static_cast<std::int32_t>(g_ChipRecord.romSize - g_HighestUsed);
}

void Gen_Code_Option_Pass(const char* /*path*/)
{
    // For now the code options are left as the source gave them.
}
