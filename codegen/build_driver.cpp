// Build driver: the globals of a build that the assembler's engines read. They hold their
// start-up values until the project build sets them.
#include "codegen/build_driver.h"

#include <cstdint>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/symbols.h"

int g_LibraryMode = 0;
int g_OptimizeModules = 0;
int g_LastBuildResult = 0;
int g_FirstModule = 0;
int g_IceModeFlag = 0;

void Gen_Report_Undefined_Symbols()
{
    Asm_Position_Clear(g_ErrPos);
    g_ErrorReported = 0;
    for (std::uint32_t bucket = 0; bucket < kvx::kHashBucketCount; ++bucket) {
        std::uint32_t ref = g_SymbolHash[bucket];
        while (SYMBOL_ENTRY* s = Asm_Symbol_At(ref)) {
            if (s->kind == kvx::kKindUndefined) {
                s->ReportUndefined();
            }
            ref = s->hashChain;
        }
    }
}
