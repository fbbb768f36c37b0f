// The instruction-set table: what it promises to its readers (every instruction row has an
// encoder and a consistent executor form, names are unique within a family, no two executed
// forms share an opcode, each form's encoder writes the row's opcode and its word decodes back to
// the row, operand fields end where the word says), the keyword rows built from it, and the
// executor that wins where two rows name one opcode. The words of each form are the encoders'
// tests' cases.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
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
#include "support/source_build.h"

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

// What an encoder reads: the operand text of each of its opcode forms, in the order of a row's
// opcode list, and the bits of the word that carry the operands.
struct Shape {
    KEYWORD_HANDLER encode;
    std::vector<const char*> forms;
    std::vector<std::uint16_t> operandBits;
};

const Shape kShapes[] = {
    {Gen_Encode_Alu3, {"A,20h", "20h,A", "A,#5"}, {0xFF, 0xFF, 0xFF}},
    {Gen_Encode_Alu2, {"A,20h", "20h,A"}, {0xFF, 0xFF}},
    {Gen_Encode_B0mov, {"A,85h", "85h,A", "82h,#5"}, {0xFF, 0xFF, 0x7FF}},
    {Gen_Encode_Xch, {"A,85h"}, {0xFF}},
    {Gen_Encode_Cmprs, {"A,#3", "A,20h"}, {0xFF, 0xFF}},
    {Gen_Encode_Add_To_Mem, {"85h,A"}, {0xFF}},
    {Gen_Encode_Mem_Write, {"22h"}, {0xFF}},
    {Gen_Encode_Mem_To_Acc, {"20h"}, {0xFF}},
    {Gen_Encode_Mem_In_Place, {"20h"}, {0xFF}},
    {Gen_Encode_Bit, {"20h.3"}, {0x7FF}},
    {Gen_Encode_Jump, {"100h"}, {0x3FFF}},
    {Gen_Encode_Short_Jump, {"10h"}, {0x1FF}},
    {Gen_Encode_Mul, {"A,20h"}, {0xFF}},
    {Gen_Encode_Retlw, {"7"}, {0xFF}},
    {Gen_Encode_Ret, {""}, {0}},
    {Gen_Encode_Reti, {""}, {0}},
    {Gen_Encode_Fixed, {""}, {0}},
    {Gen_Encode_Daa, {""}, {0}},
    {Gen_Encode_Push_Pop, {""}, {0}},
    {Gen_Encode_Romwrt, {""}, {0}},
    {Gen_Encode_Wide_Word, {""}, {0}},
    {Gen_Encode_Pic_Literal, {"5"}, {0xFF}},
    {Gen_Encode_Pic_File, {"20h", "20h,F"}, {0xFF, 0xFF}},
    {Gen_Encode_Pic_Bit, {"20h,3"}, {0x7FF}},
    {Gen_Encode_Pic_Subwf, {"20h,F"}, {0xFF}},
    {Gen_Encode_Pic_Movf, {"20h,W"}, {0xFF}},
    {Gen_Encode_Pic_Incdec, {"20h"}, {0xFF}},
    {Gen_Encode_Pic_Retlw, {"7"}, {0xFF}},
    {Gen_Encode_Pic_Comf, {"20h"}, {0xFF}},
    {Gen_Encode_Pic_Tris, {"5"}, {0xFF}},
    {Gen_Encode_Pic_Option, {""}, {0}},
};

const Shape* shapeOf(const IsaRow& row)
{
    for (const Shape& shape : kShapes) {
        if (shape.encode == row.encode)
            return &shape;
    }
    return nullptr;
}

// One opcode form of an instruction row: its opcode, executor and operand bits.
struct Form {
    const IsaRow* row;
    int index;
    std::uint16_t opcode;
    SimExec exec;
    std::uint16_t operandBits;
};

std::vector<Form> formsOf(int family)
{
    std::vector<Form> forms;
    for (const IsaRow* row : familyRows(family)) {
        if (row->kind != kvx::kKindInstruction)
            continue;
        const Shape* shape = shapeOf(*row);
        if (shape == nullptr)
            continue;   // reported by EveryEncoderHasAnOperandShape
        const std::vector<std::uint16_t> opcodes = opcodesOf(*row);
        for (std::size_t i = 0; i < opcodes.size(); ++i) {
            const SimExec exec = row->form == 2 ? row->execs[i] : row->exec;
            const std::uint16_t bits = i < shape->operandBits.size() ? shape->operandBits[i] : 0;
            forms.push_back({row, static_cast<int>(i), opcodes[i], exec, bits});
        }
    }
    return forms;
}

TEST(IsaTable, EveryEncoderHasAnOperandShapeForEachOfItsForms)
{
    for (const IsaRow& row : kIsaRows) {
        if (row.kind != kvx::kKindInstruction)
            continue;
        const Shape* shape = shapeOf(row);
        ASSERT_NE(shape, nullptr) << row.name << ": an encoder the shapes do not know";
        EXPECT_EQ(shape->forms.size(), opcodesOf(row).size()) << row.name;
    }
}

// Two rows of a family whose opcode forms cover one word of the opcode space (opcode and
// operand bits) would run one of them as the other. Forms without an executor are aliases
// that expand to other instructions' words and may lie inside them; two forms with one
// executor are one instruction under two names.
TEST(IsaTable, NoTwoExecutedFormsOfAFamilyShareAnOpcode)
{
    for (int family : {kFamilyKvx8Base, kFamilyPic2Kvx}) {
        const std::vector<Form> forms = formsOf(family);
        for (std::size_t i = 0; i < forms.size(); ++i) {
            for (std::size_t j = i + 1; j < forms.size(); ++j) {
                const Form& a = forms[i];
                const Form& b = forms[j];
                if (a.exec == SimExec::None || b.exec == SimExec::None || a.exec == b.exec)
                    continue;
                const std::uint16_t fixed = ~(a.operandBits | b.operandBits) & 0xFFFF;
                EXPECT_NE(a.opcode & fixed, b.opcode & fixed)
                    << a.row->name << " form " << a.index << " and " << b.row->name << " form "
                    << b.index << " in family " << family;
            }
        }
    }
}

// Every form assembled from its operand text gives, as its first word, the row's opcode with
// the operands in the operand bits, and that word decodes (by the family's opcode space, as
// the simulator dispatches it) to this very row and form: an encoder that picks another form
// or writes an opcode of its own is caught here.
class EveryForm : public ::testing::TestWithParam<int> {};

TEST_P(EveryForm, RoundTripsThroughItsOpcode)
{
    const int family = GetParam();
    kvxtest::SourceBuild build;
    build.chip = family == kFamilyPic2Kvx ? "KVXTPIC, PIC" : "KVXTW8K";
    build.afterChip = [] {
        g_ChipCaps.MUL = 1;
        g_ChipCaps.SJMP = 1;
        g_ChipCaps.RETLW = 1;
        g_ChipCaps.PUSH = 1;
    };
    const std::vector<Form> forms = formsOf(family);
    for (const Form& form : forms) {
        const std::string text = std::string(" ") + form.row->name + " " +
                                 shapeOf(*form.row)->forms[static_cast<std::size_t>(form.index)];
        SCOPED_TRACE(text);
        build.assemble(text);
        ASSERT_EQ(build.errors(), 0) << build.messages();
        ASSERT_GE(g_LocationCounter, 1u);
        const std::uint16_t word = g_RomImage[0];
        if (form.row->form == 0 && form.opcode == 0)
            continue;   // an expansion into other instructions' words
        const auto fixed = static_cast<std::uint16_t>(~form.operandBits);
        EXPECT_EQ(word & fixed, form.opcode & fixed) << std::hex << word;
        if (form.exec == SimExec::None)
            continue;
        const Form* decoded = nullptr;
        for (const Form& other : forms) {
            const auto otherFixed = static_cast<std::uint16_t>(~other.operandBits);
            if (other.exec != SimExec::None && (word & otherFixed) == (other.opcode & otherFixed))
                decoded = &other;   // a later row wins, as in the simulator's table
        }
        ASSERT_NE(decoded, nullptr) << std::hex << word;
        EXPECT_EQ(decoded->exec, form.exec) << std::hex << word << " runs " << decoded->row->name;
    }
}

INSTANTIATE_TEST_SUITE_P(Families, EveryForm, ::testing::Values(kFamilyKvx8Base, kFamilyPic2Kvx),
                         [](const auto& info) {
                             return info.param == kFamilyPic2Kvx ? std::string("Pic")
                                                                 : std::string("Native");
                         });

// The operand fields end where the instruction word says: the last value that fits is
// encoded, the next one refused.
struct EdgeCase {
    const char* name;
    const char* chip;
    const char* source;
    int error;                  // 0: none
    std::uint16_t word;         // the first word when there is no error
};

std::ostream& operator<<(std::ostream& out, const EdgeCase& c)
{
    return out << c.name;
}

const EdgeCase kEdges[] = {
    {"ImmediateAtTheTop", "KVXTD8K", " ADD A,#255", 0, 0x14FF},
    {"ImmediateAboveIt", "KVXTD8K", " ADD A,#256", kErrOver0x100, 0},
    {"BitSeven", "KVXTD8K", " BSET 20h.7", 0, 0x4F20},
    {"BitEight", "KVXTD8K", " BSET 20h.8", kErrOverBit2Range, 0},
    {"PicBitEight", "KVXTPIC, PIC", " BSF 20h,8", kErrPicAsm2Format, 0},
    {"PicBitSeven", "KVXTPIC, PIC", " BSF 20h,7", 0, 0x4F20},
    {"PicLiteralAtTheTop", "KVXTPIC, PIC", " MOVLW 255", 0, 0x2DFF},
    {"PicLiteralAboveIt", "KVXTPIC, PIC", " MOVLW 256", kErrOver0x100, 0},
    {"LastNarrowB0movRegister", "KVXTD8K", " B0MOV 87h,#1", 0, 0x3701},
    {"FirstRegisterPastIt", "KVXTD8K", " B0MOV 88h,#1", kErrOver0x8087, 0},
};

class OperandEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(OperandEdge, IsEncodedOrRefused)
{
    const EdgeCase& c = GetParam();
    kvxtest::SourceBuild build;
    build.chip = c.chip;
    build.assemble(c.source);
    if (c.error != 0) {
        EXPECT_TRUE(build.reported(c.error)) << build.messages();
        return;
    }
    ASSERT_EQ(build.errors(), 0) << build.messages();
    ASSERT_GE(g_LocationCounter, 1u);
    EXPECT_EQ(g_RomImage[0], c.word);
}

INSTANTIATE_TEST_SUITE_P(Operands, OperandEdge, ::testing::ValuesIn(kEdges),
                         [](const auto& info) { return std::string(info.param.name); });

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
