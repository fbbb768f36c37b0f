// The tests' chips, selected as a source selects a chip: a CHIP statement read by the assembler
// against the test chip database and description files in tests/fixtures/chips/.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "asm/build_directives.h"
#include "asm/diagnostics.h"
#include "asm/input.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/chip_database.h"
#include "codegen/chip_database_text.h"
#include "codegen/chip_params.h"
#include "platform/paths.h"
#include "support/files.h"

namespace kvxtest {

// The folder that stands for the program folder while a chip is selected: its USE_INC2 holds
// the described test chips.
inline std::string testChipFolder()
{
    return KVX_FIXTURES "/chips/";
}

// Replaces the chip database with the test chip database.
inline void loadTestChips()
{
    g_ChipList.RemoveAll();
    kvx::parseChipText(slurp(testChipFolder() + "test_chips.txt"), g_ChipList);
}

// Selects a chip by the words that follow CHIP in a source ("KVXT8K", "KVXTPIC, PIC"), through
// the CHIP statement itself: the chip's description file or database row, the RAM rule, the
// size checks, the cleared program memory and the chip's instruction family. The test chip
// database is loaded first and any chip selected before is dropped; call it after the pass
// reset, before the source is assembled. A chip of the fixtures always selects: a message or a
// stop is a fault of the fixture and fails the test.
inline void selectTestChip(std::string_view statement)
{
    loadTestChips();
    kvx::resetChipParams();   // no chip yet, as at the start of a source
    if (g_SymbolHeapTop == nullptr)
        Asm_Reset_Symbols();
    const std::string savedFolder = kvx::programFolder();
    kvx::setProgramFolder(testChipFolder());
    std::string text = " " + std::string(statement) + "\r\n";
    std::FILE* input = ::fmemopen(text.data(), text.size(), "rb");
    ASSERT_NE(input, nullptr);
    const int messagesBefore = g_MessageList.GetCount();
    Asm_Begin_Input(input, 0);
    kvx::runAtLevel(Asm_Chip_Statement);
    std::fclose(input);
    Asm_Reset_Input();   // the input as the pass reset leaves it, for the source to come
    kvx::setProgramFolder(savedFolder);
    EXPECT_EQ(g_MessageList.GetCount(), messagesBefore) << "the chip " << statement;
    EXPECT_FALSE(g_StopAssembly) << "the chip " << statement;
}

}  // namespace kvxtest
