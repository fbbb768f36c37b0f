// The memory access layer over a real build's symbols and a fake target: reads marked against
// the run snapshot with their display names, writes (refused during a run, to PC bytes and to
// cells the chip lacks), the pages of the hex-dump bar, the register cells, the RAM operand of an
// instruction word, the Auto lists and the Mem Name header.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "asm/arena.h"
#include "asm/input.h"
#include "codegen/build_state.h"
#include "codegen/chip_params.h"
#include "debugger/fake_target.h"
#include "debugger/memory_access.h"
#include "debugger/memory_pages.h"
#include "debugger/session.h"
#include "debugger/watch_slots.h"
#include "services/debugger_services.h"
#include "support/temp_folder.h"
#include "support/whole_build.h"

namespace {

// RAM: ten one-byte variables v0 to v9 at 0 to 9, an array buf of 4 at 0x0A, and a bit FLAG of
// v4; the code jumps from the reset address to a MOV and a jump at 8.
constexpr const char* kSource =
    "CHIP KVX8A01\r\n"
    ".DATA\r\n"
    "v0 DS 1\r\nv1 DS 1\r\nv2 DS 1\r\nv3 DS 1\r\nv4 DS 1\r\n"
    "v5 DS 1\r\nv6 DS 1\r\nv7 DS 1\r\nv8 DS 1\r\nlongest_name9 DS 1\r\n"
    "buf DS 4\r\n"
    ".CODE\r\n"
    "FLAG EQU 4.3\r\n"
    " JMP start\r\n"
    " ORG 8\r\n"
    "start:\r\n"
    " MOV A,#5\r\n"
    " JMP start\r\n";

// A fake target that also keeps an operand history and notes the interrupt-vector request.
class HistoryTarget : public kvxtest::FakeTarget {
public:
    std::vector<std::uint32_t> history;   // newest first
    int vector6Requests = 0;

    int recentOperands(std::uint32_t* out, int capacity) override
    {
        int n = 0;
        for (; n < capacity && n < static_cast<int>(history.size()); ++n)
            out[n] = history[static_cast<std::size_t>(n)];
        return n;
    }
    void useInterruptVector6() override { ++vector6Requests; }
};

class MemoryAccess : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(kvxtest::startEnginesBesideTests()); }

    void SetUp() override
    {
        kvxtest::resetForCommandLineBuild();
        kvx::resetDebugSession();
        Dbg_Clear_Watch_Slots();
        const std::string path = (folder_.path() / "MAIN.ASM").string();
        std::ofstream(path, std::ios::binary) << kSource;
        g_MainPath = path;
        ASSERT_EQ(kvx::buildFromCommandLine(), 0);
        g_RunBusy = 0;
        g_IceActive = 0;
        auto fake = std::make_unique<HistoryTarget>();
        fake_ = fake.get();
        for (int a = 0; a < 0x20; ++a)
            fake_->cells[a] = 0;
        fake_->cells[0x86] = 0x05;
        fake_->cells[0x87] = 0x00;
        for (int a = 0xF0; a <= 0xFF; ++a)
            fake_->cells[a] = 0;
        fake_->acc = 0x42;
        kvx::debugSession().setTarget(std::move(fake));
        snapshot();
    }

    void TearDown() override
    {
        kvx::resetDebugSession();
        g_RunBusy = 0;
    }

    void snapshot() { Dbg_Snapshot_Ram(kvx::debugSession().target()); }

    // The status of one read of a page's access function.
    static int pageStatus(MEM_ACCESS_FN access, int index, std::int32_t* value = nullptr)
    {
        std::int32_t v = 0;
        int op = kMemOpRead;
        access(index, &v, &op, nullptr);
        if (value != nullptr)
            *value = v;
        return op;
    }

    kvxtest::TempFolder folder_{"memaccess"};
    HistoryTarget* fake_ = nullptr;
};

struct NamedRefCase {
    const char* what;
    MEM_REF ref;
    const char* name;
    std::int32_t value;
    int status;
};

TEST_F(MemoryAccess, ReadsNameThePlaceAndMarkWhatChangedSinceTheRun)
{
    fake_->cells[4] = 0x08;    // FLAG (bit 3) set
    fake_->cells[0x0B] = 0x77;
    snapshot();
    fake_->cells[0x0B] = 0x78;   // buf+1 changed
    fake_->cells[1] = 0x06;      // v1: bits 1 and 2 set, bit 0 unchanged
    fake_->acc = 0x43;
    const NamedRefCase cases[] = {
        {"variable", 0x02, "v2", 0, 0x80001},
        {"array element", 0x0B, "buf+1", 0x78, 0x80002},
        {"register", kMemRefRegister | 0x86, "PFLAG", 0x05, 0x80001},
        {"no symbol", 0x1F, "RAM[001F]", 0, 0x80001},
        {"no cell", 0x300, "RAM[0300]", 0, 1},
        {"bit symbol", kMemRefBitField | (3u << 16) | 4, "FLAG", 1, 0x10001},
        {"bit of a variable", kMemRefBitField | (2u << 16) | 1, "v1.2", 1, 0x10002},
        {"unchanged bit", kMemRefBitField | (0u << 16) | 1, "v1.0", 0, 0x10001},
        {"bit of an array", kMemRefBitField | (1u << 16) | 0x0C, "buf+2.1", 0, 0x10001},
        {"bit of a register", kMemRefBitField | (2u << 16) | 0x86, "FC", 1, 0x10001},
        {"two bits", kMemRefBitField | (1u << 20) | (1u << 16) | 1, "v1.1", 3, 0x20002},
        {"ROM word", 0x20000000u | 0x123, "ROM[000123]", 0, 0x100001},
        {"accumulator", kMemRefAccumulator, "A", 0x43, 0x80002},
    };
    for (const NamedRefCase& c : cases) {
        int status = 0;
        std::string name;
        EXPECT_EQ(Dbg_Read_Ref(c.ref, &status, &name), c.value) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(name, c.name) << c.what;
    }
    int status = 0x55;
    EXPECT_EQ(Dbg_Read_Ref(0xC0000000u, &status), -1);
    EXPECT_EQ(status, 0x55);
    // A two-bit field shows two digits, a byte eight.
    std::string text;
    Dbg_Format_Ref_Value(kMemRefBitField | (1u << 20) | (1u << 16) | 1, &text);
    EXPECT_EQ(text, "03");
    Dbg_Format_Ref_Value(0x0B, &text);
    EXPECT_EQ(text, "00000078");
}

TEST_F(MemoryAccess, WritesAnswerWhatTheCellHoldsAfterwards)
{
    fake_->cells[5] = 0xF0;
    EXPECT_EQ(Dbg_Write_Ram(3, 0x5A), 0x5A);
    EXPECT_EQ(fake_->cells[3], 0x5A);
    // A cell the chip lacks takes nothing and reads 0.
    EXPECT_EQ(Dbg_Write_Ram(0x300, 0x12), 0);
    // The PC bytes of a simulator session are changed only through the PC cell.
    fake_->pcValue = 0x1234;
    EXPECT_EQ(Dbg_Write_Ram(0xCE, 0x99), 0x34);
    EXPECT_EQ(fake_->pcValue, 0x1234u);
    // A bit field keeps the other bits of its byte.
    EXPECT_EQ(Dbg_Write_Ref(kMemRefBitField | (1u << 20) | (1u << 16) | 5, 1), 0xF2);
    EXPECT_EQ(fake_->cells[5], 0xF2);
    // A program word is not changed through a reference; the word comes back.
    fake_->rom[0x40] = 0xBEEF;
    EXPECT_EQ(Dbg_Write_Ref(0x20000000u | 0x40, 0x1111), 0xBEEF);
    EXPECT_EQ(fake_->rom[0x40], 0xBEEF);
    EXPECT_EQ(Dbg_Write_Ref(kMemRefAccumulator, 0x24), 0x24);
    EXPECT_EQ(fake_->acc, 0x24);
    EXPECT_EQ(Dbg_Write_Ref(0x4000, 1), 0);
    EXPECT_EQ(Dbg_Write_Ref(0xE0000000u, 1), -1);
    // While a run is busy nothing is written.
    g_RunBusy = 1;
    EXPECT_EQ(Dbg_Write_Ram(3, 0x00), 0x5A);
    EXPECT_EQ(Dbg_Write_Ref(kMemRefAccumulator, 0x99), 0x99);
    EXPECT_EQ(fake_->acc, 0x24);
    Dbg_Write_Reg_Cell(0xF8, 0x1234);
    EXPECT_EQ(fake_->cells[0xF0], 0);
}

TEST_F(MemoryAccess, WritesAreRefusedWhileAWorkerHoldsTheTarget)
{
    std::atomic<bool> running{false};
    std::atomic<bool> release{false};
    fake_->onRun = [&](kvx::RunMode) {
        // A run changes 0x10 while it holds the target.
        fake_->cells[0x10] = 0x66;
        running = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return kvx::StopReason::Request;
    };
    fake_->cells[0x11] = 0x01;
    g_DebugSession = 1;
    g_DebugState = kDbgStopped;
    g_CurPos.line = 1;
    g_CurPos.attr = 3;
    std::thread run([] {
        kvx::debugSession().flags.autoRunStarted = 1;
        Dbg_Auto_Run_Command(0);
        kvx::debugSession().flags.autoRunStarted = 0;
        Dbg_Join_Auto_Run();
    });
    while (!running)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_RunBusy = 0;   // even without the flag the held target refuses
    EXPECT_EQ(Dbg_Write_Ram(0x11, 0x22), 0);
    EXPECT_EQ(pageStatus(Dbg_Access_Ram, 0x11), 0);
    release = true;
    run.join();
    g_DebugSession = 0;
    EXPECT_EQ(fake_->cells[0x11], 0x01);
    // The worker took the snapshot before its run: only 0x10 changed.
    EXPECT_EQ(pageStatus(Dbg_Access_Ram, 0x10), 2);
    EXPECT_EQ(pageStatus(Dbg_Access_Ram, 0x0F), 1);
    EXPECT_EQ(pageStatus(Dbg_Access_Ram, 0x11), 1);
}

TEST_F(MemoryAccess, PagesAnswerByTheirKind)
{
    fake_->cells[6] = 0x3C;
    snapshot();
    fake_->cells[6] = 0x3D;
    std::int32_t value = 0;
    EXPECT_EQ(pageStatus(Dbg_Access_Ram, 6, &value), 2);
    EXPECT_EQ(value, 0x3D);
    EXPECT_EQ(pageStatus(Dbg_Access_Ram, 0x300), 0);
    EXPECT_EQ(pageStatus(Dbg_Access_Mem_Name, 6), 0x20002);
    EXPECT_EQ(pageStatus(Dbg_Access_Mem_Name, 7), 0x20001);
    // A write through a page answers what the cell holds.
    value = 0x81;
    int op = kMemOpWrite;
    Dbg_Access_Ram(7, &value, &op, nullptr);
    EXPECT_EQ(value, 0x81);
    EXPECT_EQ(fake_->cells[7], 0x81);
    op = kMemOpInfo;
    Dbg_Access_Ram(0, &value, &op, nullptr);
    EXPECT_EQ(value, 1);

    // ROM Code: the words below the ROM size; a patched word counts as changed.
    fake_->rom[0x10] = 0x2D05;
    EXPECT_EQ(pageStatus(Dbg_Access_Rom, 0x10, &value), 1);
    EXPECT_EQ(value, 0x2D05);
    EXPECT_EQ(pageStatus(Dbg_Access_Rom, static_cast<int>(*g_RomSizePtr)), 0);
    static std::uint32_t patchedAt = 0;
    kvx::installRomPatchHooks({[](std::uint32_t a, std::uint16_t w) {
                                   patchedAt = a;
                                   (void)w;
                               },
                               [](std::uint32_t a) { return a == patchedAt; }});
    value = 0x1234;
    op = kMemOpWrite;
    Dbg_Access_Rom(0x10, &value, &op, nullptr);
    EXPECT_EQ(patchedAt, 0x10u);
    EXPECT_EQ(pageStatus(Dbg_Access_Rom, 0x10), 2);
    kvx::installRomPatchHooks({});

    // The page table ends with a row of kind 0; its first page is Auto.
    EXPECT_STREQ(g_MemPages[0].title, "Auto");
    EXPECT_EQ(g_MemPages[5].kind, 0);
}

TEST_F(MemoryAccess, WatchPageGivesFreeUnresolvedAndWatchedSlots)
{
    Dbg_Set_Watch_Slot(0, "v3", 3);
    Dbg_Set_Watch_Slot(9, "gone", kMemRefNone);
    fake_->cells[3] = 0x44;
    std::int32_t value = 0;
    std::string name;
    int op = kMemOpRead;
    Dbg_Access_Watch(0, &value, &op, &name);
    EXPECT_EQ(op, 0x80002);
    EXPECT_EQ(value, 0x44);
    EXPECT_EQ(name, "v3");
    op = kMemOpRead;
    Dbg_Access_Watch(1 + 128, &value, &op, &name);   // slot 9: row 1 of the second group
    EXPECT_EQ(op, 4);
    EXPECT_EQ(name, "gone");
    EXPECT_EQ(pageStatus(Dbg_Access_Watch, 1), 3);
    value = 0x12;
    op = kMemOpWrite;
    Dbg_Access_Watch(0, &value, &op, nullptr);
    EXPECT_EQ(fake_->cells[3], 0x12);
}

TEST_F(MemoryAccess, RegisterCellsReadChangedBitsAndWriteTheTarget)
{
    fake_->cells[0xF0] = 0x34;
    fake_->cells[0xF1] = 0x12;
    fake_->pcValue = 0;
    snapshot();
    fake_->cells[0xF0] = 0x35;
    fake_->acc = 0x40;
    std::uint32_t changed = 0;
    EXPECT_EQ(Dbg_Read_Reg_Cell(0xF8, &changed), 0x1235u);
    EXPECT_EQ(changed, 0x0001u);
    EXPECT_EQ(Dbg_Read_Reg_Cell(0, &changed), 0x40u);
    EXPECT_EQ(changed, 0x02u);
    EXPECT_EQ(Dbg_Read_Reg_Cell(0x42, &changed), 0u);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(Dbg_Read_Ram_Changed(0xF0, &changed), 0x35);
    EXPECT_EQ(changed, 0x01u);

    Dbg_Write_Reg_Cell(0, 0x1A5);
    EXPECT_EQ(fake_->acc, 0xA5);
    Dbg_Write_Reg_Cell(0xF9, 0xBEEF);
    EXPECT_EQ(fake_->cells[0xF2], 0xEF);
    EXPECT_EQ(fake_->cells[0xF3], 0xBE);

    // The PC moves only onto code of a source line; 4 before anything ran asks for vector 6.
    const std::uint32_t code = 8;   // "MOV A,#5"
    ASSERT_TRUE(Asm_Src_Pos_At(code)->HasLineCode());
    ASSERT_FALSE(Asm_Src_Pos_At(0x200)->HasLineCode());
    fake_->pcValue = 1;
    Dbg_Write_Reg_Cell(1, 0x200);
    EXPECT_EQ(fake_->pcValue, 1u);
    Dbg_Write_Reg_Cell(1, code);
    EXPECT_EQ(fake_->pcValue, code);
    EXPECT_EQ(fake_->vector6Requests, 0);
    Dbg_Write_Reg_Cell(1, 4);
    EXPECT_EQ(fake_->vector6Requests, 1);
}

TEST_F(MemoryAccess, FocusedCellsShowTheLineOfTheAddressTheyHold)
{
    static std::vector<std::uint32_t> shown;
    shown.clear();
    DBG_SESSION_HOST host;
    host.showSourcePos = [](const SRC_POS& pos) { shown.push_back(pos.line); };
    Dbg_Install_Session_Host(host);
    const std::uint32_t line = Asm_Src_Pos_At(8)->line;
    // A stack pair holds 8 with high bits above the chip's PC: they are masked off.
    g_PcHighMask = 3;
    fake_->cells[0xF0] = 0x08;
    fake_->cells[0xF1] = 0xFC;
    Dbg_Reg_Cell_Focus(0xF8);
    ASSERT_EQ(shown, (std::vector<std::uint32_t>{line}));
    // A pair that holds no code shows nothing; the PC cell shows the PC's line.
    fake_->cells[0xF1] = 0x01;
    Dbg_Reg_Cell_Focus(0xF8);
    fake_->pcValue = 0;
    Dbg_Reg_Cell_Focus(1);
    EXPECT_EQ(shown, (std::vector<std::uint32_t>{line, Asm_Src_Pos_At(0)->line}));
    EXPECT_EQ(g_CurPos.line, Asm_Src_Pos_At(0)->line);
    Dbg_Install_Session_Host(DBG_SESSION_HOST{});
}

TEST_F(MemoryAccess, OperandOfAnInstructionWordByItsForm)
{
    fake_->cells[0x87] = 0x01;   // RAM bank 1
    g_RamBankMask = 1;
    struct Case {
        std::uint16_t word;
        MEM_REF ref;
    };
    const Case cases[] = {
        {0x8123, 0xFFFFFFFFu},                       // a jump
        {0x0234, 0x34},                              // bank 0 form
        {0x0734, 0x134},                             // banked form
        {0x0034, 0xFFFFFFFFu},
        {0x1E34, 0x134}, {0x2E34, 0x34},
        {0x1434, 0xFFFFFFFFu}, {0x2D34, 0xFFFFFFFFu},   // immediates
        {0x1234, 0x134},
        {0x3834, 0x134}, {0x3534, 0x85},             // a system register
        {0x4534, kMemRefBitField | (5u << 16) | 0x134},
        {0x6334, kMemRefBitField | (3u << 16) | 0x34},
    };
    for (const Case& c : cases) {
        fake_->rom[0x50] = c.word;
        EXPECT_EQ(Dbg_Operand_Ram_Address(0x50), c.ref) << std::hex << c.word;
    }
}

TEST_F(MemoryAccess, AutoListsTakeEachOperandOnceAndStopAtCodeWithoutALine)
{
    fake_->history = {0x05, 0x06, 0x05, 0x20000010u, 0x07};
    // Ahead of the PC: two words with lines (operands 0x08 and 0x09), then a word without one.
    for (std::uint32_t a = 0x300; a < 0x304; ++a) {
        SRC_POS* r = Asm_Src_Pos_At(a);
        r->line = a < 0x302 ? 20 : 0xFFFFFFFFu;
        r->file = 0;
        r->attr = 3;
        fake_->rom[a] = static_cast<std::uint16_t>(0x0200 + (a - 0x300 + 8));
    }
    fake_->pcValue = 0x300;
    Dbg_Collect_Auto_Operands();
    const MEM_REF recent[8] = {0x05, 0x06, 0x20000010u, 0x07, 0xFFFFFFFFu, 0xFFFFFFFFu,
                               0xFFFFFFFFu, 0xFFFFFFFFu};
    const MEM_REF next[8] = {0x08, 0x09, 0xFFFFFFFFu, 0xFFFFFFFFu,
                             0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(g_AutoRecentOperands[i], recent[i]) << i;
        EXPECT_EQ(g_AutoNextOperands[i], next[i]) << i;
    }
    // The page reads both lists; an empty row has status 0.
    std::int32_t value = 0;
    std::string name;
    int op = kMemOpRead;
    fake_->cells[0x09] = 0x99;
    Dbg_Auto_Page_Access(0x80 + 1, &value, &op, &name);
    EXPECT_EQ(value, 0x99);
    EXPECT_EQ(name, "longest_name9");
    EXPECT_EQ(pageStatus(Dbg_Auto_Page_Access, 4), 0);
    // After a failed build both lists are empty.
    g_LastBuildResult = 0;
    Dbg_Collect_Auto_Operands();
    EXPECT_EQ(g_AutoRecentOperands[0], 0xFFFFFFFFu);
    for (std::uint32_t a = 0x300; a < 0x304; ++a)
        Asm_Position_Clear(*Asm_Src_Pos_At(a));
}

TEST_F(MemoryAccess, MemNameHeaderGroupsEightNamesACutOrCentredCell)
{
    Dbg_Register_Header_Text(10, 2);
    // Group 0: width 2; address 0 has no entry in the label-by-address table, so v0 gives no
    // name. Group 1: longest_name9 makes it 12 wide and is cut to that.
    std::string expected = "\x08";
    expected += static_cast<char>(3);   // width 2 + 1
    expected += "\x02 ";
    expected += "-- v1 v2 v3 v4 v5 v6 v7 ";
    expected += static_cast<char>(13);
    expected += "\x02 ";
    expected += "     v8      longest_name ";
    for (int i = 0; i < 6; ++i)
        expected += "------------ ";
    EXPECT_EQ(g_RegHeaderText, expected);
    // The page's layout text follows the chip's RAM (64 bytes: 8 groups), at most 0x80 addresses.
    ASSERT_EQ(g_RamSize, 0x40);
    std::int32_t value = 0;
    int op = kMemOpInfo;
    std::string layout;
    Dbg_Access_Mem_Name(0, &value, &op, &layout);
    EXPECT_EQ(layout, g_RegHeaderText);
    // Group 0 as above, group 1 (v8 to buf) 12 wide, the 6 groups without names one wide.
    EXPECT_EQ(layout.size(), 1u + (3u + 8u * 3u) + (3u + 8u * 13u) + 6u * (3u + 8u * 2u));
}

TEST_F(MemoryAccess, OnTheEmulatorOnlyTheChipsCellsAreReal)
{
    // The emulator would answer any address: the layer asks it only for the chip's cells.
    for (int a : {0x3F, 0x40, 0x86, 0x88, 0x100, 0xD00, 0xD10, 0xE00, 0xF00, 0xF07, 0xF08})
        fake_->cells[a] = 0x5A;
    g_IceActive = 1;
    g_RamSize = 0x40;
    g_RegAttrFlags[0x86 - 0x80] = 1;
    g_RegAttrFlags[0x88 - 0x80] = 0;
    g_UsbFifoSize = 0x10;
    g_UsbFifoSize2 = 0;
    g_LcdSize = 8;
    struct Case {
        int address;
        bool real;
    };
    const Case cases[] = {
        {0x3F, true},  {0x40, false}, {0x86, true},  {0x88, false}, {0x100, false},
        {0xD00, true}, {0xD10, false}, {0xE00, false}, {0xF07, true}, {0xF08, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Dbg_Ice_Address_Real(c.address), c.real) << std::hex << c.address;
        int status = 0;
        EXPECT_EQ(Dbg_Read_Ref(static_cast<MEM_REF>(c.address), &status), c.real ? 0x5A : 0)
            << std::hex << c.address;
        EXPECT_EQ(pageStatus(Dbg_Access_Ram, c.address) != 0, c.real) << std::hex << c.address;
    }
    // With .Ram_EndAdr on the KVXR7205 every address up to it is no cell.
    const std::string chip = g_ChipName;
    g_ChipName = "KVXR7205A";
    g_RamEndAdrSet = 1;
    g_RamEndAdr = 0x20;
    EXPECT_FALSE(Dbg_Ice_Address_Real(0x20));
    EXPECT_TRUE(Dbg_Ice_Address_Real(0x21));
    g_ChipName = chip;
    g_RamEndAdrSet = 0;
    g_IceActive = 0;
}

}  // namespace
