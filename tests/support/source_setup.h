// Shared set-up for the tests that assemble small sources: the engine state a build starts
// from, and the one-chip rows the tests put in their own chip list.
#pragma once

#include <memory>

#include "asm/arena.h"
#include "asm/build_directives.h"
#include "asm/debug_scope.h"
#include "asm/diagnostics.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "codegen/chip_database.h"
#include "codegen/chip_params.h"
#include "codegen/operand_kinds.h"
#include "driver/build_driver.h"
#include "driver/engine_reset.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "services/sim_services.h"

namespace kvxtest {

// A chip row with one code and one PROM page, no VROM, and the given RAM size.
inline std::shared_ptr<CHIP_INFO> makeTestChip(const char* name, int ramSize)
{
    auto chip = std::make_shared<CHIP_INFO>();
    chip->chipName = name;
    chip->evChipName = "VQ1A";
    chip->vromSize = 0;
    chip->codeSize = 1;
    chip->promSize = 1;
    chip->ramSize = ramSize;
    return chip;
}

// Fresh arena, keyword and operand tables, every engine area reset, no dialogs, no output
// files, and an empty chip list.
inline void resetSourceBuild()
{
    Asm_Create_Arena();
    kvx::buildKeywordTables();
    Gen_Init_Operand_Compat();
    kvx::resetEngines();
    g_InteractiveChipSelect = 0;
    g_WriteOutputs = 0;
    g_ChipList.RemoveAll();
}

}  // namespace kvxtest
