// What a core selector changes beside the opcode table: the wide core names its accumulator "A"
// in the symbol table, where the debugger's watch lookup finds it.
#include <gtest/gtest.h>

#include <cstdint>

#include "asm/symbols.h"
#include "services/debugger_services.h"
#include "support/sim_program.h"

namespace {

using kvxtest::Core;

constexpr std::uint8_t kKindAccumulator = 29;
constexpr std::uint8_t kKindRamByte = 68;

// User symbols named "A" in their bucket.
int symbolsNamedA()
{
    int n = 0;
    for (std::uint32_t ref = g_SymbolHash[Asm_Name_Hash("A")]; ref != 0;) {
        const SYMBOL_ENTRY* e = Asm_Symbol_At(ref);
        if (e == nullptr)
            break;
        n += (e->Name()[0] == 'A' || e->Name()[0] == 'a') && e->Name()[1] == 0;
        ref = e->hashChain;
    }
    return n;
}

TEST(CoreSelect, WideCoreNamesTheAccumulatorAsASymbol)
{
    kvxtest::SimProgram program;
    program.load(Core::Wide, "NOP");
    const SYMBOL_ENTRY* a = Asm_Find_Symbol("A", false).symbol;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, kKindAccumulator);
    EXPECT_EQ(a->value, 0u);
    EXPECT_EQ(a->flags, 0);
    kvxtest::SimProgram::start();   // the next connect finds it and makes no second one
    EXPECT_EQ(symbolsNamedA(), 1);
}

TEST(CoreSelect, WideCoreTurnsAnExistingSymbolAIntoTheAccumulator)
{
    kvxtest::SimProgram program;
    program.load(Core::Wide, "NOP");
    SYMBOL_ENTRY* a = Asm_Find_Symbol("A", false).symbol;
    ASSERT_NE(a, nullptr);
    a->kind = kKindRamByte;
    a->value = 0x20;
    kvxtest::SimProgram::start();
    EXPECT_EQ(a->kind, kKindAccumulator);
    EXPECT_EQ(a->value, 0u);
    EXPECT_EQ(symbolsNamedA(), 1);
}

TEST(CoreSelect, StandardAndPicCoresLeaveTheSymbolTableAlone)
{
    for (Core core : {Core::Standard, Core::Pic}) {
        kvxtest::SimProgram program;
        program.load(core, "NOP");
        EXPECT_EQ(Asm_Find_Symbol("A", false).symbol, nullptr) << kvxtest::coreName(core);
    }
}

}  // namespace
