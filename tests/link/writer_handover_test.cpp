// Writer hand-over: the question, the emulator state prepared for the session and put back
// after it, the writer record the library receives, and the loader's failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "asm/arena.h"
#include "asm/debug_scope.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "driver/build_driver.h"
#include "image_tools_fixture.h"
#include "link/image_check.h"
#include "link/image_readers.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"
#include "services/sim_services.h"
#include "support/test_chips.h"

namespace {

using kvx::test::ImageToolsTest;

// What the stand-in library saw during its session.
struct Session {
    // Counts the times the loader was reached; a zero proves that Cancel stopped the hand-over
    // before any library was asked for.
    int calls = 0;
    std::uint32_t romSize = 0;
    // Starts at -1, which no test expects, so a session that never ran cannot pass for one that
    // saw the prepared state 0.
    int iceState = -1;
    std::uintptr_t record[kWriterRecordWords] = {};
    int accept = 1;
};
// The loader receives no test object, so its findings and the accept switch pass through this
// global; SetUp resets it for each test.
Session g_session;

// Plays the loader and the library's export in one call: it has the program fill the record, then
// reads through it.
std::unique_ptr<kvx::DynamicLibrary> standInLibrary(const char* name, const char* exportName,
                                                    SIM_PLUGIN_FILLER filler)
{
    EXPECT_STREQ(name, "PLN_MOD3");
    EXPECT_STREQ(exportName, "PLN_Link_Var");
    ++g_session.calls;
    // The filler must run before the reads below, because the record's words are zero until then
    // and would be dereferenced as null.
    filler(g_session.record);
    // The session runs inside the export: it reads the values through the record.
    g_session.romSize = *reinterpret_cast<std::uint32_t*>(g_session.record[kWriterRomSize]);
    // Copied here rather than checked after the call, since the program puts the state back on
    // return: 0 during the session, 5 again afterwards.
    g_session.iceState = *reinterpret_cast<int*>(g_session.record[kWriterIceState]);
    if (g_session.accept == 0)
        return nullptr;
    return std::make_unique<kvx::DynamicLibrary>();
}

// Gives every test the same starting state, with values chosen so that both a clearing and a
// restoration can be seen.
class WriterHandover : public ImageToolsTest {
protected:
    void SetUp() override
    {
        ImageToolsTest::SetUp();
        kvx::resetIceServices();
        kvx::resetDebuggerServices();
        kvx::resetDebugScope();
        g_session = Session{};
        kvx::writerLibraryLoader = standInLibrary;
        kvxtest::selectTestChip("KVXT4K128");
        // These two flags start at 1 because the session leaves them at 0; starting from 0 would
        // hide a missing write.
        g_ChipCaps.STACK_LIMIT = 1;
        g_ChipCaps.ENABLE_ISP = 1;
        g_IceStateWord = 5;
        g_LastBuildResult = 1;
        g_EvBitWanted = "old.bit";
    }
    void TearDown() override
    {
        kvx::writerLibraryLoader = Sim_Load_Plugin_Dll;
        kvx::resetIceServices();
        ImageToolsTest::TearDown();
    }
};

// A refused question must leave the loader uncalled and the bit file name, chip flag and last
// build result at their SetUp values.
TEST_F(WriterHandover, CancelChangesNothing)
{
    answer_ = IDCANCEL;
    Gen_Vesk_Writer();
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, "Start Vesk Writer will stop ICE debug !!!");
    EXPECT_EQ(shown_[0].type & MB_TYPEMASK, static_cast<unsigned>(MB_OKCANCEL));
    EXPECT_EQ(shown_[0].type & MB_ICONMASK, static_cast<unsigned>(MB_ICONWARNING));
    EXPECT_EQ(g_session.calls, 0);
    EXPECT_EQ(g_EvBitWanted, "old.bit");
    EXPECT_EQ(g_ChipCaps.STACK_LIMIT, 1);
    EXPECT_EQ(g_LastBuildResult, 1);
}

TEST_F(WriterHandover, SessionRunsWithTheEmulatorPreparedAndStateRestoredAfter)
{
    Gen_Vesk_Writer();
    EXPECT_EQ(g_session.calls, 1);
    // The library sees 64K words of ROM size during the session, while the chip record holds its
    // own 0x1000 again once the call returns.
    EXPECT_EQ(g_session.romSize, 0x10000u);
    EXPECT_EQ(g_session.iceState, 0);
    EXPECT_EQ(g_ChipRecord.romSize, 0x1000u);
    EXPECT_EQ(g_IceStateWord, 5);
    // Unlike the ROM size and the emulator state, the two flags, the wanted bit file and the build
    // result keep their new values after the session.
    EXPECT_EQ(g_ChipCaps.STACK_LIMIT, 0);
    EXPECT_EQ(g_ChipCaps.ENABLE_ISP, 0);
    EXPECT_EQ(g_EvBitWanted, Ide_Program_Path("BIT_FILE", "TQ4N_TEST", ".BIT"));
    EXPECT_EQ(g_LastBuildResult, 0);
}

TEST_F(WriterHandover, RefusedRecordRestoresTheStateToo)
{
    g_session.accept = 0;
    Gen_Vesk_Writer();
    EXPECT_EQ(g_session.calls, 1);
    EXPECT_EQ(g_ChipRecord.romSize, 0x1000u);
    EXPECT_EQ(g_IceStateWord, 5);
    EXPECT_EQ(g_LastBuildResult, 0);
}

TEST_F(WriterHandover, MissingLibraryIsNamedAndTheStateRestored)
{
    kvx::writerLibraryLoader = Sim_Load_Plugin_Dll;
    Gen_Vesk_Writer();
    // The first box is the question and the second the loader's message; the count must hold
    // before index 1 is read.
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(shown_[1].text, "Can't find PLN_MOD3.DLL");
    EXPECT_EQ(shown_[1].type & MB_ICONMASK, static_cast<unsigned>(MB_ICONQUESTION));
    EXPECT_EQ(g_ChipRecord.romSize, 0x1000u);
    EXPECT_EQ(g_IceStateWord, 5);
    EXPECT_EQ(g_LastBuildResult, 0);
}

TEST_F(WriterHandover, RecordCarriesTheProgramsValuesAndOperations)
{
    std::uintptr_t record[kWriterRecordWords] = {};
    // The simulated chip's PC and image are the cells the simulator installed.
    static std::uint32_t pc = 0;
    static int acc = 0;
    static std::int32_t ram[kvx::kSimChipRamCells] = {};
    // The installed cells are saved and put back right after the fill; the record keeps addresses,
    // so the later checks still match the local cells.
    const kvx::SimChipCells installed = kvx::simChipCells();
    kvx::installSimChipCells({&pc, &acc, ram});
    Gen_Fill_Writer_Record(record);
    kvx::installSimChipCells(installed);
    // The tag stands at both guard words, so a fill that skips either one is noticed.
    EXPECT_EQ(record[kWriterGuard], kWriterRecordTag);
    EXPECT_EQ(record[kWriterGuardEnd], kWriterRecordTag);
    const auto at = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
    EXPECT_EQ(record[kWriterHighestUsed], at(&g_HighestUsed));
    // The pointer's own value is stored here, not its address, so one dereference through the
    // record reaches the size.
    EXPECT_EQ(record[kWriterRomSize], at(g_RomSizePtr));
    EXPECT_EQ(record[kWriterPc], at(&pc));
    EXPECT_EQ(record[kWriterStopRequest], at(&g_StopRequest));
    EXPECT_EQ(record[kWriterRunBusy], at(&g_RunBusy));
    EXPECT_EQ(record[kWriterRomImage], at(g_RomImage));
    EXPECT_EQ(record[kWriterSimRam], at(ram));
    EXPECT_EQ(record[kWriterChipName], at(&g_ChipName));
    EXPECT_EQ(record[kWriterPchMask], at(&g_PchMask));
    EXPECT_EQ(record[kWriterCodeEnd], at(&g_CodeEnd));
    EXPECT_EQ(record[kWriterIceState], at(&g_IceStateWord));
    // Relies on the operation entries having consecutive indexes, both ends included; a null entry
    // is reported with its index.
    for (int w = kWriterReadImageHeader; w <= kWriterIceBreakRange; ++w)
        EXPECT_NE(record[w], 0u) << w;

    // The library reads an image header through the record's entry.
    write(path("W.KVX"), header("KVXWRT", 6, 0x10, 0x100, 9, 2, 2));
    // The record holds plain integers, so this cast must repeat the function's exact signature;
    // calling through a different type is undefined.
    const auto readHeader = reinterpret_cast<int (*)(const char*)>(record[kWriterReadImageHeader]);
    EXPECT_EQ(readHeader(path("W.KVX").c_str()), 1);
    EXPECT_EQ(g_ChipName, "KVXWRT");
    EXPECT_EQ(g_PgmType, 9);
    const auto programPath =
        reinterpret_cast<std::string (*)(std::string_view, std::string_view, std::string_view)>(
            record[kWriterProgramPath]);
    EXPECT_EQ(programPath("BIT_FILE", "X", ".BIT"), Ide_Program_Path("BIT_FILE", "X", ".BIT"));
}

}  // namespace
