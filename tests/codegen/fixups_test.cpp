// Fixups: every family patching the referring word (and the words after it), mirrored into the
// listing; errors at the reference or, while linking, without position; the RAM-address fixup
// accepting a forward reference exactly when the same value written directly is accepted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/forward_refs.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "services/shell_services.h"

namespace {

constexpr std::uint8_t kPlain = 0;
constexpr std::uint8_t kRam = 30;
constexpr std::uint8_t kCode = 64;
constexpr std::uint8_t kDataLabel = 70;

class FixupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        kvx::resetDiagnostics();
        Asm_Reset_Message_List();
        kvx::resetEmitState();
        kvx::resetOperandKinds();
        Gen_Init_Operand_Compat();
        std::fill_n(g_RomImage, kvx::kRomWordCount, 0);
        std::fill_n(g_RomWordAttr, kvx::kAddrRecordCount, 0xFFFF);
        g_ChipRecord = {0x2000, 0x1000, 0x100, 37};
        g_RamSize = 0x100;
        g_LcdSize = 0;
        g_ChipCaps = {};
        g_CheckImmAF = 0;
        g_ListingWanted = 1;
        g_Token.cls = kvx::kKindChar;
        g_Token.value = kTokenLineEnd;
    }

    void TearDown() override { g_ListingWanted = 0; }

    static FIXUP_REF makeRef(std::uint32_t address, int kind, std::uint32_t listIndex = kNoListingIndex)
    {
        FIXUP_REF ref{};
        ref.address = address;
        ref.kind = static_cast<std::uint32_t>(kind) | (listIndex << 8);
        ref.line = 7;
        ref.file = 1;
        return ref;
    }

    // Applies the reference through the registry with the symbol's value and kind.
    void apply(FIXUP_REF& ref, std::uint32_t value, std::uint8_t symbolKind)
    {
        g_FixupValue = value;
        g_FixupKind = symbolKind;
        kvx::applyFixup(ref);
    }

    int messages() const { return g_MessageList.GetCount(); }
    const CMessageEntry& lastMessage() const { return g_MessageList.GetAt(messages() - 1); }
    int lastError() const
    {
        if (messages() == 0)
            return 0;
        for (int n = 0; n < kvx::kErrorCount; ++n) {
            if (lastMessage().text == Asm_Error_Message(n))
                return n;
        }
        return -1;
    }
};

struct FixupCase {
    const char* name;
    int kind;
    std::uint32_t address;
    std::uint16_t w0, w1;       // the words before the patch
    std::uint32_t value;        // the defined symbol's value
    std::uint8_t symbolKind;
    std::uint16_t e0, e1;       // the words after the patch (unchanged on an error)
    int error;
};

const FixupCase kFixupCases[] = {
    // Word and byte additions.
    {"WordAdd19", 19, 0x10, 0x1000, 0, 0x0234, kPlain, 0x1234, 0, 0},
    {"WordAddWraps", 23, 0x10, 0xFFFF, 0, 2, kPlain, 0x0001, 0, 0},
    {"HighWordAdd", 24, 0x10, 0x0001, 0, 0x20000, kPlain, 0x0003, 0, 0},
    {"LowByteAdd", 20, 0x10, 0x2D01, 0, 0x1FF, kPlain, 0x2D00, 0, 0},
    {"HighOperator", 21, 0x10, 0x2D00, 0, 0x1234, kPlain, 0x2D12, 0, 0},
    {"Bits16To23", 22, 0x10, 0x2D00, 0, 0x563412, kPlain, 0x2D56, 0, 0},
    {"Add32", 25, 0x10, 0xFFFF, 0x0001, 0x10001, kPlain, 0x0000, 0x0003, 0},
    {"Word16", 26, 0x10, 0x0100, 0, 0xFF00, kPlain, 0x0000, 0, 0},
    {"Word16Over", 26, 0x10, 0x0100, 0, 0x10000, kPlain, 0x0100, 0, kErrOver0x10000},
    {"Immediate", 108, 0x10, 0x2D00, 0, 0x12, kPlain, 0x2D12, 0, 0},
    {"ImmediateOver", 108, 0x10, 0x2D00, 0, 0x100, kPlain, 0x2D00, 0, kErrOver0x100},
    {"PackedSecondByte", 134, 0x10, 0x0112, 0, 0x34, kPlain, 0x3512, 0, 0},
    {"PackedSecondByteOver", 134, 0x10, 0x0012, 0, 0x100, kPlain, 0x0012, 0, kErrOver0x100},
    {"PageNibble", 28, 0x10, 0x2D00, 0, 0x3C000, kCode, 0x2DF0, 0, 0},
    {"PageNibbleRam", 28, 0x10, 0x2D00, 0, 0x3C000, kRam, 0x2D00, 0, kErrSymbolCode},
    {"Split16", 29, 0x10, 0x2D00, 0x2E80, 0x1290, kCode, 0x2D13, 0x2E10, 0},
    {"Split16NotCode", 29, 0x10, 0x2D00, 0x2E80, 0x1290, kRam, 0x2D00, 0x2E80, kErrSymbolPredef},
    // n-bit value (113 = 8 bits).
    {"Value8", 113, 0x10, 0x2B01, 0, 0x7E, kPlain, 0x2B7F, 0, 0},
    {"Value8Over", 113, 0x10, 0x2B01, 0, 0xFF, kPlain, 0x2B01, 0, kErrOverRange},
    // Absolute (90 = 14 bits, one word; 92 = 16 bits, two words).
    {"Call14", 90, 0x10, 0xC000, 0, 0x1234, kCode, 0xD234, 0, 0},
    {"Call14Over", 90, 0x10, 0xC000, 0, 0x4000, kCode, 0xC000, 0, kErrJmpOver},
    {"Call14RamSymbol", 90, 0x10, 0xC000, 0, 0x10, kRam, 0xC000, 0, kErrSymbolCode},
    {"Absolute16TwoWords", 92, 0x10, 0xAB00, 0x0000, 0xFFFF, kCode, 0xAB00, 0xFFFF, 0},
    {"Absolute20TwoWords", 96, 0x10, 0xA000, 0x0000, 0xFFFFF, kCode, 0xA00F, 0xFFFF, 0},
    {"Absolute20Over", 96, 0x10, 0xA000, 0x0000, 0x100000, kCode, 0xA000, 0x0000, kErrJmpOver},
    // Truncated (98 = JMP, 14 bits): no range check.
    {"Jmp", 98, 0x10, 0x8000, 0, 0x1234, kCode, 0x9234, 0, 0},
    {"JmpTruncates", 98, 0x10, 0x8000, 0, 0x5234, kCode, 0x9234, 0, 0},
    {"Truncated17TwoWords", 101, 0x10, 0xA000, 0x0000, 0x1FFFF, kCode, 0xA001, 0xFFFF, 0},
    // Relative (75 = 8 bits) at 0x100.
    {"Relative", 75, 0x100, 0x0000, 0, 0x17F, kCode, 0x007F, 0, 0},
    {"RelativeTooFar", 75, 0x100, 0x0000, 0, 0x180, kCode, 0x0000, 0, kErrOverOJump},
    {"RelativeBackward", 75, 0x100, 0x5500, 0, 0x80, kCode, 0x5580, 0, 0},
    {"RelativeWithConstant", 75, 0x100, 0x0001, 0, 0x17F, kCode, 0x0001, 0, kErrOverOJump},
    // Bank-local 15-bit, 16-bit, 24-bit and 17-bit addresses.
    {"BankLocal", 64, 0x10, 0x8000, 0, 0x1234, kCode, 0x9234, 0, 0},
    {"BankLocalBit15", 64, 0x10, 0x0000, 0, 0x8000, kCode, 0x0000, 0, kErrJmpOver},
    {"BankLocalOtherBank", 64, 0x10, 0x0000, 0, 0x10000, kCode, 0x0000, 0, kErrJmpOver},
    {"Address16", 65, 0x10, 0x0100, 0, 0xFE00, kCode, 0xFF00, 0, 0},
    {"Address16Over", 65, 0x10, 0x0100, 0, 0xFF00, kCode, 0x0100, 0, kErrJmpOver},
    {"Address24", 66, 0x10, 0x3300, 0x0000, 0x123456, kCode, 0x3312, 0x3456, 0},
    {"Address24Over", 66, 0x10, 0x3300, 0x0000, 0x1000000, kCode, 0x3300, 0x0000, kErrJmpOver},
    {"Address17", 67, 0x10, 0x0000, 0x1230, 0x18000, kCode, 0x8000, 0x1231, 0},
    // 9-bit split, count field, bit-17 flag.
    {"Split9Carry", 63, 0x10, 0x00F0, 0, 0x20, kPlain, 0x0810, 0, 0},
    {"CountField", 68, 0x10, 0xC800, 0, 0x30000, kPlain, 0xCB00, 0, 0},
    {"Bit17", 69, 0x10, 0x0000, 0, 0x20000, kPlain, 0x0100, 0, 0},
    // 6-bit forward distance at 0x100.
    {"Forward6", 105, 0x100, 0x0000, 0, 0x13F, kCode, 0x003F, 0, 0},
    {"Forward6TooFar", 105, 0x100, 0x0000, 0, 0x140, kCode, 0x0000, 0, kErrOverRange},
    // B0MOV immediate and B0XCH address.
    {"B0movE6", 131, 0x10, 0x3000, 0, 0xE6, kPlain, 0x3000, 0, kErrBugB0Mov86},
    {"B0movFine", 131, 0x10, 0x3000, 0, 0x12, kPlain, 0x3012, 0, 0},
    {"B0xchSystem", 132, 0x10, 0x0200, 0, 0x80, kPlain, 0x0200, 0, kErrBugB0Xch80Ff},
    {"B0xchRam", 132, 0x10, 0x0200, 0, 0x7F, kPlain, 0x027F, 0, 0},
    // Kinds without a fixup.
    {"NoFixup5", 5, 0x10, 0x1234, 0, 0xFF, kPlain, 0x1234, 0, 0},
    {"NoFixup70", 70, 0x10, 0x1234, 0, 0xFF, kPlain, 0x1234, 0, 0},
    {"Descriptor30", 30, 0x10, 0x1234, 0, 0xFF, kPlain, 0x1234, 0, 0},
    {"OutOfRangeKind", 200, 0x10, 0x1234, 0, 0xFF, kPlain, 0x1234, 0, 0},
};

class FixupFamilyTest : public FixupTest, public ::testing::WithParamInterface<FixupCase> {};

TEST_P(FixupFamilyTest, PatchesOrReports)
{
    const FixupCase& c = GetParam();
    g_RomImage[c.address] = c.w0;
    g_RomImage[c.address + 1] = c.w1;
    FIXUP_REF ref = makeRef(c.address, c.kind);
    apply(ref, c.value, c.symbolKind);
    EXPECT_EQ(g_RomImage[c.address], c.e0);
    EXPECT_EQ(g_RomImage[c.address + 1], c.e1);
    EXPECT_EQ(lastError(), c.error);
    if (c.error != 0) {
        EXPECT_EQ(lastMessage().line, 7);   // at the reference's own position
        EXPECT_EQ(g_OutputOk, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FixupFamilyTest, ::testing::ValuesIn(kFixupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FixupTest, PatchIsMirroredIntoTheListing)
{
    g_RomImage[0x30] = 0x8000;
    g_ListingRecords[5].word = 0x8000;
    FIXUP_REF ref = makeRef(0x30, 98, 5);
    apply(ref, 0x1234, kCode);
    EXPECT_EQ(g_ListingRecords[5].word, 0x9234);

    // A field over two words mirrors both records.
    g_RomImage[0x40] = 0xFFFF;
    g_RomImage[0x41] = 0x0001;
    FIXUP_REF wide = makeRef(0x40, 25, 8);
    apply(wide, 1, kPlain);
    EXPECT_EQ(g_ListingRecords[8].word, 0x0000);
    EXPECT_EQ(g_ListingRecords[9].word, 0x0002);
}

TEST_F(FixupTest, NoListingMirrorWithoutListingOrWhileLinking)
{
    g_ListingRecords[5].word = 0x8000;
    g_RomImage[0x30] = 0x8000;
    g_ListingWanted = 0;
    FIXUP_REF ref = makeRef(0x30, 98, 5);
    apply(ref, 0x1234, kCode);
    EXPECT_EQ(g_RomImage[0x30], 0x9234);
    EXPECT_EQ(g_ListingRecords[5].word, 0x8000);

    g_ListingWanted = 1;
    g_LinkingModule = 1;
    apply(ref, 0x0001, kCode);
    EXPECT_EQ(g_RomImage[0x30], 0x9235);
    EXPECT_EQ(g_ListingRecords[5].word, 0x8000);
}

TEST_F(FixupTest, ErrorsWhileLinkingHaveNoPosition)
{
    g_LinkingModule = 1;
    FIXUP_REF ref = makeRef(0x10, 90);
    g_RomImage[0x10] = 0xC000;
    apply(ref, 0x4000, kCode);
    ASSERT_EQ(lastError(), 55);
    EXPECT_EQ(lastMessage().line, 0);
    EXPECT_EQ(lastMessage().file, "");
    EXPECT_EQ(g_OutputOk, 0);
}

TEST_F(FixupTest, RamErrorChoosesByTheReferencePosition)
{
    // Error 109 goes to the reference's position when it has a line, even while linking.
    g_LinkingModule = 1;
    FIXUP_REF ref = makeRef(0x10, 122);
    apply(ref, 0x20, kCode);
    ASSERT_EQ(lastError(), 109);
    EXPECT_EQ(lastMessage().line, 7);
    // Without a line it is reported without position, even while not linking.
    g_LinkingModule = 0;
    ref.line = 0xFFFFFFFF;
    apply(ref, 0x20, kCode);
    ASSERT_EQ(lastError(), 109);
    EXPECT_EQ(lastMessage().line, 0);
}

TEST_F(FixupTest, UntaggedWordIsPatchedAsBankZero)
{
    // Every emitted word carries the tag 0xFFFF ("no tag"): a deferred RAM operand on it must
    // be patched with bank part 0, not refused.
    g_RomImage[0x10] = 0x1E00;
    FIXUP_REF ref = makeRef(0x10, 122);
    apply(ref, 0x45, kDataLabel);
    EXPECT_EQ(g_RomImage[0x10], 0x1E45);
    EXPECT_EQ(messages(), 0);
    EXPECT_EQ(g_RomWordAttr[0x10], 0);   // the bank part above the field is now recorded
}

TEST_F(FixupTest, TaggedWordKeepsItsBankPart)
{
    // A tag brought by an object module is the bank part above the 8-bit field.
    g_RamSize = 0x180;
    g_RomImage[0x10] = 0x1E00;
    g_RomWordAttr[0x10] = 1;
    FIXUP_REF ref = makeRef(0x10, 122);
    apply(ref, 0x20, kPlain);
    EXPECT_EQ(g_RomImage[0x10], 0x1E20);
    EXPECT_EQ(g_RomWordAttr[0x10], 1);
    EXPECT_EQ(messages(), 0);

    g_RomWordAttr[0x10] = 1;
    apply(ref, 0x90, kPlain);   // 0x100 + 0x20 + 0x90 = 0x1B0: past the RAM
    EXPECT_EQ(lastError(), 44);
}

// A forward RAM reference is accepted exactly when the same address written directly is.
struct RamParityCase {
    const char* name;
    int ramSize;
    int lcdSize;
};

const RamParityCase kRamParityCases[] = {
    {"Ram128", 0x80, 0},
    {"Ram256", 0x180, 0},
    {"Ram256Lcd", 0x180, 0x20},
    {"Ram1K", 0x480, 0x10},
};

class RamParityTest : public FixupTest, public ::testing::WithParamInterface<RamParityCase> {
protected:
    // Compares the direct check of a value with the fixup of the same value as a forward
    // reference on an untagged word; both must accept or refuse, and encode the same field.
    void compare(int kind, std::uint32_t v, std::uint8_t symbolKind)
    {
        const int n = kind - 114;
        const std::uint32_t mask = (1u << n) - 1;
        std::uint32_t direct = v;
        g_FixupKind = symbolKind;
        Asm_Reset_Message_List();
        kvx::runAtLevel([&] { kvx::checkOperand(kind, &direct); });
        const bool directAccepted = messages() == 0;

        // The opcode bits above an 8-bit field; a wider field starts empty.
        const std::uint16_t opcode = n == 8 ? 0x1E00 : 0x0000;
        g_RomImage[0x10] = opcode;
        g_RomWordAttr[0x10] = 0xFFFF;
        Asm_Reset_Message_List();
        FIXUP_REF ref = makeRef(0x10, kind);
        apply(ref, v, symbolKind);
        const bool forwardAccepted = messages() == 0;

        ASSERT_EQ(directAccepted, forwardAccepted)
            << "value 0x" << std::hex << v << std::dec << " kind " << kind << " symbol kind "
            << int(symbolKind);
        if (directAccepted) {
            ASSERT_EQ(g_RomImage[0x10], (opcode & ~mask) | (direct & mask)) << std::hex << v;
        }
    }
};

TEST_P(RamParityTest, ForwardReferenceAcceptedExactlyWhenDirectValueIs)
{
    g_RamSize = GetParam().ramSize;
    g_LcdSize = GetParam().lcdSize;
    for (std::uint32_t v = 0; v < 0x1000; ++v) {
        for (int kind : {122, 126}) {
            for (std::uint8_t symbolKind : {kPlain, kRam, kDataLabel, kCode}) {
                compare(kind, v, symbolKind);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, RamParityTest, ::testing::ValuesIn(kRamParityCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FixupTest, ImmediateErrataAfterByteFixup)
{
    // On a chip that refuses #0E6h/#0E7h in B0MOV M,#I the patched word is checked.
    g_ChipCaps.B0MOV_MI_LIMIT = 1;
    g_RomImage[0x10] = 0x3000;
    FIXUP_REF ref = makeRef(0x10, 108);
    apply(ref, 0xE7, kPlain);
    EXPECT_EQ(g_RomImage[0x10], 0x30E7);
    EXPECT_EQ(lastError(), 229);

    Asm_Reset_Message_List();
    g_ChipCaps.B0MOV_MI_LIMIT = 0;
    g_CheckImmAF = 1;
    g_RomImage[0x11] = 0x2D00;
    FIXUP_REF imm = makeRef(0x11, 108);
    apply(imm, 0xAF, kPlain);
    EXPECT_EQ(g_RomImage[0x11], 0x2DAF);
    EXPECT_EQ(lastError(), 233);
}

TEST_F(FixupTest, DescriptorKindsSaveAndRestoreTheValue)
{
    FIXUP_REF save = makeRef(0x10, 40);
    apply(save, 0x1234, kPlain);
    g_FixupValue = 0;
    FIXUP_REF restore = makeRef(0x10, 62);
    kvx::applyFixup(restore);
    EXPECT_EQ(g_FixupValue, 0x1234u);
    EXPECT_EQ(g_RomImage[0x10], 0);
}

TEST_F(FixupTest, ReferenceBeyondTheImageIsReportedNotWritten)
{
    FIXUP_REF ref = makeRef(kvx::kRomWordCount, 19);
    apply(ref, 1, kPlain);
    EXPECT_EQ(lastError(), 44);
    FIXUP_REF wide = makeRef(kvx::kRomWordCount - 1, 25);
    g_RomImage[kvx::kRomWordCount - 1] = 5;
    apply(wide, 1, kPlain);
    EXPECT_EQ(g_RomImage[kvx::kRomWordCount - 1], 5);
}

}  // namespace
