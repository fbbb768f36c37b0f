// Simulator services that the assembler's words rely on: the debugger words that the
// no-operation executor hands over, the error stop of the default executor, and the loader of
// plug-in libraries.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "sim/services.h"
#include "support/temp_folder.h"

namespace {

// The tests poke process-wide simulator state and check what the services return and leave behind.
// A debug-word case puts two words into the ROM image, points the PC at the first and checks the
// result and the final PC. The opcode-table test spoils a slot, resets the services and calls
// through the table. The loader tests redirect the program folder to a temporary one, put a
// candidate file into its DLL folder and capture the message box, so each outcome is told by the
// returned pointer and the recorded text.
struct DebugWordCase {
    const char* label;
    std::uint32_t pc;
    std::uint16_t word;
    std::uint16_t next;   // the word behind it
    int result;           // 0 a debugger word, 1 an ordinary NOP
    std::uint32_t pcAfter;
};

// GoogleTest prints a parameter through this operator, so a failure shows the label instead of the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const DebugWordCase& c)
{
    return out << c.label;
}

// The following words taken as a JMP range from 0x8012 to 0xBFFF, while 0xC020 and 0x2D05 are
// refused: the accepted ones have 10 as their top two bits. Dump starts at 0x4010 to show that the
// PC's higher bits survive the step to 0x4011.
const DebugWordCase kDebugWords[] = {
    // The command marker runs the commands of its address, which move the PC past it.
    {"CommandMarker", 0x0005, 0x001F, 0x0000, 0, 0x0006},
    // The four log words hand their arguments over and leave the PC on the JMP behind them.
    {"ViewRefresh", 0x0010, 0x0011, 0x8015, 0, 0x0011},
    {"Dump", 0x4010, 0x0012, 0x8020, 0, 0x4011},
    {"Plot", 0x0010, 0x0013, 0xBFFF, 0, 0x0011},
    {"Save", 0x0010, 0x0014, 0x8012, 0, 0x0011},
    // Without a JMP behind it a log word is an ordinary NOP.
    {"LogWordBeforeACall", 0x0010, 0x0012, 0xC020, 1, 0x0010},
    {"LogWordBeforeAMove", 0x0010, 0x0012, 0x2D05, 1, 0x0010},
    {"Nop", 0x0010, 0x0000, 0x8020, 1, 0x0010},
    {"WordAfterTheLogWords", 0x0010, 0x0015, 0x8020, 1, 0x0010},
    {"WordBeforeTheLogWords", 0x0010, 0x0010, 0x8020, 1, 0x0010},
};

class DebugWords : public ::testing::TestWithParam<DebugWordCase> {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        kvx::resetSimServices();
    }
};

TEST_P(DebugWords, AreHandledOrLeftToTheNop)
{
    const DebugWordCase& c = GetParam();
    g_RomImage[c.pc] = c.word;
    g_RomImage[c.pc + 1] = c.next;
    g_Pc = c.pc;
    EXPECT_EQ(Sim_Exec_Debug_Command_Word(), c.result);
    EXPECT_EQ(g_Pc, c.pcAfter);
    // Most cases share address 0x0010 and the image outlives a case, so both words are cleared.
    // The checks above are EXPECTs, which let this run even after a mismatch.
    g_RomImage[c.pc] = 0;
    g_RomImage[c.pc + 1] = 0;
}

// The labels become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Words, DebugWords, ::testing::ValuesIn(kDebugWords),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SimServices, PcAtTheLastRomWordReadsNothingBehindTheImage)
{
    Asm_Create_Arena();
    kvx::resetSimServices();
    g_Pc = kvx::kRomWordCount - 1;
    // 0x0012 is a log word whose meaning depends on the word behind it. Here that index would be
    // kRomWordCount, one past the image, so the word must count as an ordinary NOP.
    g_RomImage[g_Pc] = 0x0012;
    EXPECT_EQ(Sim_Exec_Debug_Command_Word(), 1);
    g_RomImage[g_Pc] = 0;
}

TEST(SimServices, ResetFillsTheOpcodeTableWithTheDefaultExecutor)
{
    // A null slot proves that the reset rewrites the table rather than finding it already filled.
    g_SimOpTable[0x12] = nullptr;
    kvx::resetSimServices();
    g_StopRequest = 0;
    for (SIM_EXECUTOR e : g_SimOpTable) {
        // ASSERT ends the test before the call below could go through a wrong or null slot.
        ASSERT_EQ(e, Sim_Default_Executor);
    }
    g_SimOpTable[0x12]();
    EXPECT_EQ(g_SimErrorCode, 9);
    EXPECT_EQ(g_StopRequest.load(), 1);
    // The stop request is global and would otherwise stay set for later tests.
    g_StopRequest = 0;
}

// The loader's failures: each shows its message with the question icon and loads nothing.
class PluginLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = kvx::programFolder();
        std::filesystem::create_directories(root_ / "DLL");
        kvx::setProgramFolder(root_.string());
        IDE_SERVICES services;
        // The handler captures the fixture, so TearDown has to remove it before the fixture dies.
        // It answers IDOK at once and copies the text, since a view need not outlive the call.
        services.messageBox = [this](std::string_view, std::string_view text, unsigned type) {
            shown_.emplace_back(text);
            types_.push_back(type);
            return static_cast<int>(IDOK);
        };
        Ide_Install_Services(services);
    }
    void TearDown() override
    {
        Ide_Reset_Services();
        kvx::setProgramFolder(saved_);
    }

    static void fill(std::uintptr_t* record) { record[0] = 0x1234; }

    std::string saved_;
    kvxtest::TempFolder temp_{"plugin"};
    // Members are initialized in declaration order, so temp_ must stay above root_.
    std::filesystem::path root_ = temp_.path();
    std::vector<std::string> shown_;
    std::vector<unsigned> types_;
};

TEST_F(PluginLoader, MissingLibraryIsNamed)
{
    EXPECT_EQ(Sim_Load_Plugin_Dll("PLN_TEST", "PLN_Link_Var", fill), nullptr);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], "Can't find PLN_TEST.DLL");
    // The mask drops the button bits and leaves only the icon to compare.
    EXPECT_EQ(types_[0] & MB_ICONMASK, static_cast<unsigned>(MB_ICONQUESTION));
}

TEST_F(PluginLoader, FileThatIsNoLibraryCannotBeFound)
{
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // loader looks.
    std::ofstream(root_ / "DLL" / "PLN_TEST.so") << "not a shared object";
    EXPECT_EQ(Sim_Load_Plugin_Dll("PLN_TEST", "PLN_Link_Var", fill), nullptr);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], "Can't find PLN_TEST.DLL");
}

TEST_F(PluginLoader, LibraryWithoutTheExportIsUnloaded)
{
    // Any real shared object without the export will do: a copy of the math library.
    Dl_info info{};
    // The cast selects the double overload, because cos may be declared for several types.
    const auto cosine = static_cast<double (*)(double)>(&::cos);
    if (::dladdr(reinterpret_cast<void*>(cosine), &info) == 0 || info.dli_fname == nullptr ||
        !std::filesystem::exists(info.dli_fname)) {
        GTEST_SKIP() << "no shared object to copy";
    }
    // The file name is lower case although the library is requested as PLN_TEST; the loader has to
    // find either spelling.
    std::filesystem::copy_file(info.dli_fname, root_ / "DLL" / "pln_test.so");
    EXPECT_EQ(Sim_Load_Plugin_Dll("PLN_TEST", "PLN_Link_Var", fill), nullptr);
    ASSERT_EQ(shown_.size(), 1u);
    // This message, unlike "Can't find", shows that the library opened and only the lookup of the
    // export failed.
    EXPECT_EQ(shown_[0], "Can't get proc address");
    EXPECT_EQ(types_[0] & MB_ICONMASK, static_cast<unsigned>(MB_ICONQUESTION));
}

TEST_F(PluginLoader, LibraryThatRefusesTheRecordIsUnloaded)
{
    std::filesystem::copy_file(KVX_TEST_PLUGIN, root_ / "DLL" / "PLN_TEST.so");
    // The test plug-in accepts 0x1234 in the first word, so 0x9999 makes it refuse.
    const auto wrongRecord = [](std::uintptr_t* record) { record[0] = 0x9999; };
    EXPECT_EQ(Sim_Load_Plugin_Dll("PLN_TEST", "PLN_Link_Var", wrongRecord), nullptr);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], "The version is different from PLN_TEST.DLL");
    EXPECT_EQ(types_[0] & MB_ICONMASK, static_cast<unsigned>(MB_ICONQUESTION));
}

TEST_F(PluginLoader, LibraryThatAcceptsTheRecordStaysLoaded)
{
    std::filesystem::copy_file(KVX_TEST_PLUGIN, root_ / "DLL" / "pln_test.so");
    // Being static, the pointer can be set in the lambda without a capture.
    static std::uintptr_t* seen = nullptr;
    const auto keep = [](std::uintptr_t* record) {
        record[0] = 0x1234;
        seen = record;
    };
    const std::unique_ptr<kvx::DynamicLibrary> module =
        Sim_Load_Plugin_Dll("PLN_TEST", "PLN_Link_Var", keep);
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->isOpen());
    EXPECT_TRUE(shown_.empty());
    ASSERT_NE(seen, nullptr);
    // The callback writes only word 0, so 0x5678 in word 1 has another source. Reading it here
    // also needs the record to outlive the load call.
    EXPECT_EQ(seen[1], 0x5678u) << "the export received the filled record";
}

}  // namespace
