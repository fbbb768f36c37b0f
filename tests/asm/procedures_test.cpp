// ENDP and .ENDP outside a procedure (always the case, since procedures only arrive with
// libraries): the rest of the source is not read, and the build's outcome stays as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/diagnostics.h"
#include "asm/keywords.h"
#include "asm/message_list.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"

namespace {

struct EndCase {
    const char* label;
    const char* source;
    std::vector<std::uint16_t> words;
    int errors;      // error entries reported
    int outputOk;
};

std::ostream& operator<<(std::ostream& out, const EndCase& c)
{
    return out << c.label;
}

const EndCase kEndCases[] = {
    {"DotEndpEndsTheSource", "NOP\r\n.ENDP\r\nRET\r\nNOSUCHWORD", {0x0000}, 0, 1},
    {"EndpEndsTheSource", "NOP\r\nRET\r\nENDP\r\nCHIP NOSUCHCHIP", {0x0000, 0x0E00}, 0, 1},
    {"RestOfTheLineIsSkipped", "ENDP 1 2 3 (\r\nNOP", {}, 0, 1},
    {"EarlierErrorStillFailsTheBuild", "MOV A,#300\r\n.ENDP\r\nNOP", {}, 1, 0},
};

class EndOfSource : public ::testing::TestWithParam<EndCase> {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        kvx::buildKeywordTables();
        Gen_Init_Operand_Compat();
        source_ = (std::filesystem::temp_directory_path() /
                   ("kvx_endp_" + std::to_string(::getpid()) + ".ASM"))
                      .string();
    }
    void TearDown() override { std::filesystem::remove(source_); }

    void assemble(const std::string& text)
    {
        {
            std::ofstream out(source_, std::ios::binary);
            out << text << "\r\n";
        }
        Asm_Reset_Message_List();
        Asm_Reset_Pass();
        kvx::installPassTables();
        kvx::test::selectTestChip(kCoreFamilyBase, 0x1000, 256);
        // The image and its records as a fresh build finds them.
        std::fill_n(reinterpret_cast<std::uint8_t*>(g_AddrSrcPos),
                    sizeof(SRC_POS) * kvx::kAddrRecordCount, 0);
        std::fill_n(g_RomImage, 0x1000, 0);
        Asm_Install_Family(kCoreFamilyBase);
        g_LocationCounter = 0;
        Asm_Assemble_File(source_, 0);
    }

    static int errors()
    {
        int n = 0;
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            n += g_MessageList.GetAt(i).type == 2 ? 1 : 0;
        }
        return n;
    }

    std::string source_;
};

TEST_P(EndOfSource, NothingAfterTheStatementIsRead)
{
    const EndCase& c = GetParam();
    assemble(c.source);
    EXPECT_EQ(errors(), c.errors);
    EXPECT_EQ(g_OutputOk, c.outputOk);
    EXPECT_TRUE(g_StopAssembly);
    if (c.outputOk) {
        EXPECT_EQ(std::vector<std::uint16_t>(g_RomImage, g_RomImage + g_LocationCounter),
                  c.words);
    }
}

INSTANTIATE_TEST_SUITE_P(Statements, EndOfSource, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
