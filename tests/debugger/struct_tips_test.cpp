// The data tips of structured variables (typed variables as a linked module leaves them): the
// members, embedded bases, nested structures, arrays of structures and base-typed arrays that
// a path after the name selects, with the address and value of the place, and the paths that do
// not fit the type.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "asm/kinds.h"
#include "asm/procedures.h"
#include "debugger/fake_target.h"
#include "debugger/session.h"
#include "debugger/symbol_services.h"
#include "support/temp_folder.h"
#include "support/type_records.h"
#include "support/whole_build.h"

namespace {

using kvxtest::MemberShape;

class StructTips : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(kvxtest::startEnginesBesideTests()); }

    void SetUp() override
    {
        kvxtest::resetForCommandLineBuild();
        kvx::resetDebugSession();
        kvx::resetSymbolServices();
        path_ = (folder_.path() / "MAIN.ASM").string();
        std::ofstream(path_, std::ios::binary)
            << "CHIP KVX8A01\r\n JMP start\r\n ORG 8\r\nstart:\r\n JMP start\r\n";
        g_MainPath = path_;
        ASSERT_EQ(kvx::buildFromCommandLine(), 0);
        auto fake = std::make_unique<kvxtest::FakeTarget>();
        for (int a = 0; a < 0x80; ++a)
            fake->cells[a] = static_cast<std::uint8_t>(0x80 + a);
        kvx::debugSession().setTarget(std::move(fake));

        // POINT { char x; short y; }, LINE { POINT from; char tag[4]; },
        // NAMED { POINT base (embedded); char z; }.
        point_ = kvxtest::addType("POINT", 3, {{"x", 2, 0}, {"y", 4, 1}});
        const int line = kvxtest::addType("LINE", 7, {{"from", point_, 0}, {"tag", 2, 3, 0, 4}});
        const int named =
            kvxtest::addType("NAMED", 4, {{"POINT", point_, 0, kMemberFormBase}, {"z", 2, 3}});
        variable("pt", point_, 0, 0x20);
        variable("lines", line, 2, 0x30);
        variable("nm", named, 0, 0x40);
        variable("codes", 2, 4, 0x50);
        // An array of structures inside a structure: SHAPE { POINT corner[2]; }.
        const int shape = kvxtest::addType("SHAPE", 6, {{"corner", point_, 0, 0, 2}});
        variable("sh", shape, 0, 0x60);
    }
    void TearDown() override { kvx::resetDebugSession(); }

    // A variable of a linked module, placed at its address.
    static void variable(const char* name, int type, int count, std::uint32_t address)
    {
        SYMBOL_ENTRY* v = kvx::newVariable(name, kvx::kKindProcVarPublic, 0,
                                           static_cast<std::uint16_t>(type),
                                           static_cast<std::uint16_t>(count));
        v->flags &= static_cast<std::uint8_t>(~kvx::kSymRelocatable);
        v->value = address;
    }

    std::string tip(const std::string& word) const { return Dbg_Symbol_Tip_Text(word, path_, 3); }

    kvxtest::TempFolder folder_{"structtips"};
    std::string path_;
    int point_ = 0;
};

TEST_F(StructTips, PathsSelectThePlaceTheyName)
{
    struct Case {
        const char* word;
        const char* tip;
    };
    const Case cases[] = {
        {"pt", "STRUCT POINT pt (offset 000020)"},
        {"pt.x", "char x (0020) => 000000A0"},
        {"pt.y", "short y (0021) => 000000A1"},
        {"pt.x.3", "char BIT : [x:000020.3] => 0"},
        {"pt.x.5", "char BIT : [x:000020.5] => 1"},
        {"lines", "STRUCT LINE lines : [0x2] (offset 000030)"},
        {"lines[1]", "STRUCT LINE lines [0x1] (offset 000037)"},
        {"lines[1].tag", "char tag [4] (offset 00003A)"},
        {"lines[1].tag[2]", "char tag [2] (003C) => 000000BC"},
        {"lines[0].from", "STRUCT POINT from (offset 000030)"},
        {"lines[0].from.y", "short y (0031) => 000000B1"},
        {"nm.POINT", "STRUCT nm::POINT (offset 000040)"},
        {"nm.POINT::y", "short y (0041) => 000000C1"},
        {"nm.y", "short y (0041) => 000000C1"},     // a member of the base, found quietly
        {"nm.z", "char z (0043) => 000000C3"},
        {"codes", "char codes [4] (offset 000050)"},
        {"codes[3]", "char codes [3] (0053) => 000000D3"},
        {"sh.corner", "struct sh.corner : [0x2] (offset 000060)"},
        {"sh.corner[1]", "struct sh corner [0x1] (offset 000063)"},
        {"sh.corner[1].y", "short y (0064) => 000000E4"},
        // Paths that do not fit the type give no tip.
        {"pt.w", ""},
        {"pt.", ""},
        {"pt.x.q", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tip(c.word), c.tip) << c.word;
    // The tip names the variable for Go to Definition and Add to Watch.
    tip("lines[1].tag");
    EXPECT_EQ(g_TipSymbolName, "lines");
}

TEST_F(StructTips, AnIndexOutsideTheArrayShowsTheWholeArray)
{
    EXPECT_EQ(tip("lines[2]"), "STRUCT LINE lines : [0x2] (offset 000030)");
    EXPECT_EQ(tip("codes[9]"), "char codes [4] (offset 000050)");
    EXPECT_EQ(tip("codes[x]"), "char codes [4] (offset 000050)");
}

}  // namespace
