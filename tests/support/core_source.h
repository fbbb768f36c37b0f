// Assembling one small source for the core family the way a fresh pass meets it: a chip with
// 4K words of code and 256 bytes of RAM, an empty image and empty address records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/keywords.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "support/test_chips.h"

namespace kvxtest {

// Writes text (with a closing CR LF) to path and assembles it as one pass.
inline void assembleCoreSource(const std::string& path, const std::string& text)
{
    {
        std::ofstream out(path, std::ios::binary);
        out << text << "\r\n";
    }
    Asm_Reset_Message_List();
    Asm_Reset_Pass();
    kvx::installPassTables();
    selectTestChip("KVXT4K");
    g_LocationCounter = 0;
    Asm_Assemble_File(path, 0);
}

}  // namespace kvxtest
