// Linking modules built for relocation ([INI] OPTIMIZATION=YES): each module's code is placed
// from the end of the one before it, its absolute ORG ranges at their origins and its
// alignments padded, and the linked image equals that of one source that places the same code
// with plain ORG statements. A module that cannot be placed is refused with the code-size
// message and gives no image.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "link_fixture.h"

namespace fs = std::filesystem;

namespace {

using kvx::test::Linker;
using kvxtest::slurp;

class RelocationLink : public Linker {
protected:
    void SetUp() override
    {
        Linker::SetUp();
        optimise_ = true;
    }

    // The modules built for relocation and linked; the image, empty when the link failed.
    std::string linkOptimised(const std::vector<std::pair<std::string, std::string>>& modules)
    {
        optimise_ = true;
        buildModules(modules);
        std::vector<std::string> names;
        for (const auto& m : modules)
            names.push_back(m.first);
        result_ = link(names);
        return result_ == 1 ? slurp(path("PROJ.BIN")) : std::string();
    }

    // The same code placed by hand in one source built without relocation.
    std::string buildPlaced(const std::string& text)
    {
        optimise_ = false;
        EXPECT_EQ(buildOne(text), 1) << messages();
        return slurp(path("ONE.BIN"));
    }

    int result_ = 0;
};

struct PlacementCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> modules;
    std::string placed;   // one source with the words where the link places them
};

const std::string kVectors = "CHIP KVX8A01\r\n JMP start\r\n ORG 8\r\nstart:\r\n";

const PlacementCase kPlacements[] = {
    // A: the reset jump at 0 and its ORG 8 range (words 8 to 11, a reserved word after it);
    // B follows at 13, one word after the end of A's last range.
    {"TwoModules",
     {{"A.ASM", kVectors + " MOV A,#12h\r\n JMP ahead\r\n NOP\r\nahead:\r\n XOR A,#55h\r\n"},
      {"B.ASM", "CHIP KVX8A01\r\nloop:\r\n ADD A,#1\r\n JMP loop\r\n"}},
     kVectors + " MOV A,#12h\r\n JMP ahead\r\n NOP\r\nahead:\r\n XOR A,#55h\r\n ORG 13\r\n"
                "loop:\r\n ADD A,#1\r\n JMP loop\r\n"},
    // B's alignment: its word after the reserved one goes from 15 to 16; C starts after B, and
    // its "$" takes the address the word is placed at.
    {"ThreeModulesWithAnAlignment",
     {{"A.ASM", kVectors + " MOV A,#12h\r\n JMP start\r\n"},
      {"B.ASM", "CHIP KVX8A01\r\nloop:\r\n ADD A,#1\r\n NOP\r\n JMP later\r\n .ALIGN 8\r\n"
                "later:\r\n JMP loop\r\n"},
      {"C.ASM", "CHIP KVX8A01\r\nspin:\r\n SUB A,#2\r\n JMP $\r\n JMP spin\r\n"}},
     kVectors + " MOV A,#12h\r\n JMP start\r\n ORG 11\r\nloop:\r\n ADD A,#1\r\n NOP\r\n"
                " JMP later\r\n ORG 16\r\nlater:\r\n JMP loop\r\n ORG 18\r\nspin:\r\n"
                " SUB A,#2\r\n JMP $\r\n JMP spin\r\n"},
    // An ORG range of a later module lies at its origin, above the code that follows the
    // module before; the words after the range go on where the module's other words stopped,
    // and the next module starts after the range.
    {"ThreeModulesWithAnOrgRange",
     {{"A.ASM", kVectors + " JMP start\r\n"},
      {"B.ASM", "CHIP KVX8A01\r\nloop:\r\n ADD A,#1\r\n JMP table\r\n ORG 40h\r\ntable:\r\n"
                " MOV A,#1\r\n JMP loop\r\n"},
      {"C.ASM", "CHIP KVX8A01\r\nspin:\r\n NOP\r\n .ALIGN 4\r\nhere:\r\n JMP spin\r\n"
                " JMP here\r\n"}},
     kVectors + " JMP start\r\n ORG 10\r\nloop:\r\n ADD A,#1\r\n JMP table\r\n ORG 40h\r\n"
                "table:\r\n MOV A,#1\r\n JMP loop\r\n ORG 43h\r\nspin:\r\n NOP\r\n ORG 48h\r\n"
                "here:\r\n JMP spin\r\n JMP here\r\n"},
};

class Placements : public RelocationLink, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(Placements, LinkToTheImageOfTheCodePlacedByHand)
{
    const PlacementCase& c = GetParam();
    const std::string linked = linkOptimised(c.modules);
    ASSERT_EQ(result_, 1) << messages();
    ASSERT_FALSE(linked.empty());
    const std::string linkMessages = messages();
    EXPECT_EQ(linked, buildPlaced(c.placed)) << linkMessages;
}

INSTANTIATE_TEST_SUITE_P(Link, Placements, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.name); });

// Modules that cannot be placed: the link stops with the code-size message naming the module
// and writes no image.
struct UnplaceableCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> modules;
    const char* module;   // the module the message names
};

const UnplaceableCase kUnplaceable[] = {
    // Placed one after the other from 0, the first module's code would cover words 4 to 7,
    // which the chip keeps for its test code.
    {"CodeOverTheReservedWords",
     {{"A.ASM", "CHIP KVX8A01\r\n NOP\r\n NOP\r\n NOP\r\n NOP\r\n NOP\r\n NOP\r\n"}},
     "A"},
    // B's ORG range at 8 falls on A's code.
    {"RangeOverAnEarlierModule",
     {{"A.ASM", kVectors + " NOP\r\n NOP\r\n NOP\r\n"},
      {"B.ASM", "CHIP KVX8A01\r\n NOP\r\n ORG 9\r\n NOP\r\n"}},
     "B"},
    // An ORG range whose words run past the end of the low program space.
    {"RangeOutOfTheProgramSpace",
     {{"A.ASM", kVectors + " NOP\r\n ORG 0FFFFh\r\n NOP\r\n NOP\r\n"}}, "A"},
};

class Unplaceable : public RelocationLink,
                    public ::testing::WithParamInterface<UnplaceableCase> {};

TEST_P(Unplaceable, IsRefusedWithTheCodeSizeMessage)
{
    const UnplaceableCase& c = GetParam();
    EXPECT_TRUE(linkOptimised(c.modules).empty());
    EXPECT_EQ(result_, 0);
    const std::string prefix = path(std::string("OBJ/") + c.module + ".LIB") +
                               " : code size over range, exist : ";
    EXPECT_NE(messages().find(prefix), std::string::npos) << messages();
    EXPECT_FALSE(fs::exists(path("PROJ.BIN")));
}

INSTANTIATE_TEST_SUITE_P(Link, Unplaceable, ::testing::ValuesIn(kUnplaceable),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
