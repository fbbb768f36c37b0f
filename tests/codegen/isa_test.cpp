// The instruction-set table: what it promises to its readers (every instruction row has an
// encoder and a consistent executor form, names are unique within a family, the opcodes are
// the instruction set's), the keyword rows built from it, and the executor that wins where two
// rows name one opcode.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "asm/keywords.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"
#include "codegen/isa.h"
#include "services/debugger_services.h"
#include "services/sim_services.h"

namespace {

using kvx::IsaRow;
using kvx::kIsaRows;
using kvx::SimExec;

// The instruction rows of one family, in table order.
std::vector<const IsaRow*> familyRows(int family)
{
    std::vector<const IsaRow*> rows;
    bool inFamily = false;
    for (const IsaRow& row : kIsaRows) {
        if (row.kind == kvx::kKindTableHeader) {
            inFamily = static_cast<int>(row.value) == family;
            continue;
        }
        if (inFamily) {
            rows.push_back(&row);
        }
    }
    return rows;
}

std::vector<std::uint16_t> opcodesOf(const IsaRow& row)
{
    if (row.form == 2) {
        return {row.opcodes, row.opcodes + kvx::opcodeFormCount(row.opcodes)};
    }
    return {static_cast<std::uint16_t>(row.value)};
}

TEST(IsaTable, FamiliesHoldTheirRowsInOrder)
{
    ASSERT_EQ(kIsaRows[0].kind, kvx::kKindTableHeader);
    EXPECT_EQ(std::string(kIsaRows[0].name), "KVX8BASE");
    EXPECT_EQ(std::string(kIsaRows[kvx::kIsaRowCount - 1].name), "-1");
    EXPECT_EQ(kIsaRows[kvx::kIsaRowCount - 1].value, 0xFFFFFFFFu);

    const auto base = familyRows(kFamilyKvx8Base);
    const auto wide = familyRows(kFamilyKvx82x);
    const auto pic = familyRows(kFamilyPic2Kvx);
    EXPECT_TRUE(wide.empty());
    ASSERT_EQ(base.size(), 1u + 50 + 6);   // "A", the instructions, the size symbols
    ASSERT_EQ(pic.size(), 1u + 50 + 2);    // "A", the instructions, HIGH and LOW
    EXPECT_EQ(base.front()->kind, kvx::kKindAccumulator);
    EXPECT_EQ(pic.front()->kind, kvx::kKindAccumulator);
    const char* sizes[] = {"@CODE_SIZE", "@ROM_SIZE", "@RAM_SIZE", "@USED_SIZE", "@LCD_SIZE",
                           "@LCD_BITS"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(std::string(base[51 + i]->name), sizes[i]);
        EXPECT_EQ(base[51 + i]->kind, kvx::kKindValue);
    }
    EXPECT_EQ(std::string(pic[51]->name), "HIGH");
    EXPECT_EQ(pic[51]->value, 11u);
    EXPECT_EQ(std::string(pic[52]->name), "LOW");
    EXPECT_EQ(pic[52]->value, 12u);
}

TEST(IsaTable, EveryInstructionRowHasAnEncoderAndAConsistentForm)
{
    for (const IsaRow& row : kIsaRows) {
        if (row.kind != kvx::kKindInstruction) {
            EXPECT_EQ(row.encode, nullptr) << row.name;
            continue;
        }
        SCOPED_TRACE(row.name);
        EXPECT_NE(row.encode, nullptr);
        switch (row.form) {
        case 0:
            EXPECT_EQ(row.exec, SimExec::None);
            EXPECT_EQ(row.opcodes, nullptr);
            break;
        case 1:
            EXPECT_NE(row.exec, SimExec::None);
            EXPECT_LT(row.exec, SimExec::Count);
            break;
        case 2: {
            ASSERT_NE(row.opcodes, nullptr);
            ASSERT_NE(row.execs, nullptr);
            const int n = kvx::opcodeFormCount(row.opcodes);
            EXPECT_GE(n, 2);
            for (int i = 0; i < n; ++i) {
                EXPECT_NE(row.execs[i], SimExec::None);
                EXPECT_LT(row.execs[i], SimExec::Count);
            }
            break;
        }
        default:
            ADD_FAILURE() << "form " << int(row.form);
        }
    }
}

TEST(IsaTable, NamesAreUniqueWithinAFamily)
{
    for (int family : {kFamilyKvx8Base, kFamilyPic2Kvx}) {
        std::set<std::string> names;
        for (const IsaRow* row : familyRows(family)) {
            EXPECT_TRUE(names.insert(row->name).second) << row->name << " twice in " << family;
        }
    }
}

// The mnemonics of both families with their opcodes, in table order.
struct Listed {
    const char* name;
    std::vector<std::uint16_t> opcodes;
};

const std::vector<Listed> kNative = {
    {"MOV", {0x1E00, 0x1F00, 0x2D00}}, {"B0MOV", {0x2E00, 0x2F00, 0x3000}}, {"XCH", {0x2C00}},
    {"MOVC1", {0x0D01}}, {"MOVCM", {0x0D02}}, {"MOVCS", {0x0D03}}, {"ADC", {0x1000, 0x1100}},
    {"ADD", {0x1200, 0x1300, 0x1400}}, {"SBC", {0x2000, 0x2100}},
    {"SUB", {0x2200, 0x2300, 0x2400}}, {"B0ADD", {0x0300}}, {"AND", {0x2800, 0x2900, 0x2A00}},
    {"OR", {0x1800, 0x1900, 0x1A00}}, {"XOR", {0x1B00, 0x1C00, 0x1D00}},
    {"CMPRS", {0x0600, 0x0700}}, {"CLR", {0x2B00}}, {"BCLR", {0x4000}}, {"BSET", {0x4800}},
    {"BTS0", {0x5000}}, {"BTS1", {0x5800}}, {"B0BCLR", {0x6000}}, {"B0BSET", {0x6800}},
    {"B0BTS0", {0x7000}}, {"B0BTS1", {0x7800}}, {"SWAP", {0x1700}}, {"SWAPM", {0x2700}},
    {"RRC", {0x0800}}, {"RRCM", {0x0900}}, {"RLC", {0x0A00}}, {"RLCM", {0x0B00}},
    {"INCS", {0x1500}}, {"INCMS", {0x1600}}, {"DECS", {0x2500}}, {"DECMS", {0x2600}},
    {"JMP", {0x8000}}, {"CALL", {0xC000}}, {"RET", {0x0E00}}, {"RETI", {0x0F00}},
    {"MOVC", {0x0D00}}, {"DAA", {0x0C66}}, {"NOP", {0x0000}}, {"PUSH", {0x0400}},
    {"POP", {0x0500}}, {"MUL", {0x3800}}, {"SJMP", {0x3A00}}, {"SCALL", {0x3C00}},
    {"RETLW", {0x3F00}}, {"ROMWRT", {0x0100}}, {"B0XCH", {0x0200}}, {"SMOV", {0x0100}},
};

const std::vector<Listed> kPic = {
    {"SUBLW", {0x2400}}, {"SUBWF", {0}}, {"ADDLW", {0x1400}}, {"ADDWF", {0x1200, 0x1300}},
    {"ANDLW", {0x2A00}}, {"ANDWF", {0x2800, 0x2900}}, {"IORLW", {0x1A00}},
    {"IORWF", {0x1800, 0x1900}}, {"XORLW", {0x1D00}}, {"XORWF", {0x1B00, 0x1C00}},
    {"SWAPF", {0x1700, 0x2700}}, {"MOVLW", {0x2D00}}, {"MOVWF", {0x1F00}}, {"MOVFW", {0x1E00}},
    {"MOVF", {0}}, {"NOP", {0x0000}}, {"INCFSZ", {0x1500, 0x1600}},
    {"DECFSZ", {0x2500, 0x2600}}, {"RLF", {0x0A00, 0x0B00}}, {"RRF", {0x0800, 0x0900}},
    {"INCF", {0x1500}}, {"DECF", {0x2500}}, {"BCF", {0x4000}}, {"BSF", {0x4800}},
    {"BTFSC", {0x5000}}, {"BTFSS", {0x5800}}, {"CLRF", {0x2B00}}, {"CLRW", {0x2D00}},
    {"CLRWDT", {0x6ECA}}, {"SLEEP", {0x6BCA}}, {"CLRZ", {0x6086}}, {"SETZ", {0x6886}},
    {"CLRDC", {0x6186}}, {"SETDC", {0x6986}}, {"CLRC", {0x6286}}, {"SETC", {0x6A86}},
    {"SKPZ", {0x7886}}, {"SKPNZ", {0x7086}}, {"SKPDC", {0x7986}}, {"SKPNDC", {0x7186}},
    {"SKPC", {0x7A86}}, {"SKPNC", {0x7286}}, {"RETLW", {0}}, {"COMF", {0}}, {"TRIS", {0}},
    {"OPTION", {0}}, {"RETFIE", {0x0F00}}, {"RETURN", {0x0E00}}, {"GOTO", {0x8000}},
    {"CALL", {0xC000}},
};

TEST(IsaTable, OpcodesAreThoseOfTheInstructionSet)
{
    for (auto [family, listed] : {std::pair{kFamilyKvx8Base, &kNative},
                                  std::pair{kFamilyPic2Kvx, &kPic}}) {
        std::vector<const IsaRow*> rows;
        for (const IsaRow* row : familyRows(family)) {
            if (row->kind == kvx::kKindInstruction) {
                rows.push_back(row);
            }
        }
        ASSERT_EQ(rows.size(), listed->size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(std::string(rows[i]->name), (*listed)[i].name);
            EXPECT_EQ(opcodesOf(*rows[i]), (*listed)[i].opcodes) << (*listed)[i].name;
        }
    }
}

// The executor that a debug session leaves at an opcode-table entry: rows are written in table
// order, so a later row wins.
std::array<SimExec, 256> installedExecutors(int family)
{
    std::array<SimExec, 256> table{};
    for (const IsaRow* row : familyRows(family)) {
        if (row->form == 1) {
            table[row->value >> 8] = row->exec;
        } else if (row->form == 2) {
            for (int i = 0; row->opcodes[i] != 0; ++i) {
                table[row->opcodes[i] >> 8] = row->execs[i];
            }
        }
    }
    return table;
}

TEST(IsaTable, SharedOpcodeRunsWithTheLaterRowsExecutor)
{
    const auto base = installedExecutors(kFamilyKvx8Base);
    EXPECT_EQ(base[0x01], SimExec::Smov);   // ROMWRT has none; SMOV comes later
    EXPECT_EQ(base[0x1E], SimExec::MovAM);
    EXPECT_EQ(base[0x2D], SimExec::MovAI);
    EXPECT_EQ(base[0x30], SimExec::B0movRI);
    const auto pic = installedExecutors(kFamilyPic2Kvx);
    EXPECT_EQ(pic[0x0F], SimExec::Reti);    // RETFIE
    EXPECT_EQ(pic[0x0E], SimExec::Ret);     // RETURN
    EXPECT_EQ(pic[0x2D], SimExec::MovAI);   // MOVLW (CLRW has no executor)
    EXPECT_EQ(pic[0x60], SimExec::None);    // the fixed bit words run on the core's own entries
}

TEST(IsaKeywordRows, BuiltRowsMirrorTheTable)
{
    kvx::buildKeywordTables();
    Gen_Build_Instruction_Table();   // a second build changes nothing
    KEYWORD_ENTRY* rows = kvx::isaKeywordRows();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(g_FamilyTables[kFamilyKvx8Base], &rows[0]);
    EXPECT_EQ(g_FamilyTables[kFamilyKvx82x], &rows[58]);
    EXPECT_EQ(g_FamilyTables[kFamilyPic2Kvx], &rows[59]);
    for (int i = 0; i < kvx::kIsaRowCount; ++i) {
        const IsaRow& row = kIsaRows[i];
        const KEYWORD_ENTRY& entry = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(std::string(entry.name), row.name);
        EXPECT_EQ(entry.kind, row.kind);
        if (row.kind == kvx::kKindInstruction) {
            EXPECT_EQ(entry.handler, row.encode);
            EXPECT_EQ(entry.form, row.form);
            if (row.form == 2) {
                EXPECT_EQ(entry.opcodes, row.opcodes);
                ASSERT_NE(entry.execList, nullptr);
                for (int k = 0; k < kvx::opcodeFormCount(row.opcodes); ++k) {
                    EXPECT_NE(entry.execList[k], nullptr);
                }
            } else {
                EXPECT_EQ(entry.value, row.value);
                EXPECT_EQ(entry.exec != nullptr, row.form == 1);
            }
        }
    }
    // The size symbols read the chip's variables.
    EXPECT_EQ(rows[52 + 0].source, g_CodeSizePtr);
    EXPECT_EQ(rows[52 + 1].source, g_RomSizePtr);
    EXPECT_EQ(rows[52 + 3].source, &g_HighestUsed);
    EXPECT_EQ(rows[52 + 4].source, reinterpret_cast<const std::uint32_t*>(&g_LcdSize));
    EXPECT_EQ(rows[58].exec, Sim_Select_Core_Wide);
}

TEST(SimExecutors, EveryIdHasARoutineOfItsOwn)
{
    std::set<SIM_EXECUTOR> routines;
    for (int id = 1; id < static_cast<int>(SimExec::Count); ++id) {
        const SIM_EXECUTOR e = Sim_Executor(static_cast<SimExec>(id));
        EXPECT_NE(e, Sim_Default_Executor) << id;
        EXPECT_TRUE(routines.insert(e).second) << id;
    }
    EXPECT_EQ(Sim_Executor(SimExec::None), Sim_Default_Executor);
    EXPECT_EQ(Sim_Executor(SimExec::Count), Sim_Default_Executor);
}

}  // namespace
