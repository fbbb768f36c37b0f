// The symbols' name index against the walk of the whole hash chain: the same entry, and the same
// anchor, for every name of a generated source and of entries of every visibility, in any letter
// case.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asm/keywords.h"
#include "asm/lexer_internal.h"
#include "asm/symbols.h"
#include "support/source_build.h"

namespace {

using namespace kvx;

class SymbolIndexTest : public ::testing::Test, protected kvxtest::SourceBuild {
protected:
    SymbolIndexTest() : SourceBuild("symindex") {}

    // Both lookups of the name, for both kinds of reading, give one answer.
    static void expectSameAnswer(const std::string& name)
    {
        for (const bool firstWord : {false, true}) {
            SYMBOL_ENTRY* indexAnchor = nullptr;
            SYMBOL_ENTRY* chainAnchor = nullptr;
            const int bucket = Asm_Name_Hash(name.c_str());
            SYMBOL_ENTRY* byIndex = findVisibleSymbol(name.c_str(), bucket, firstWord, &indexAnchor);
            SYMBOL_ENTRY* byChain =
                findVisibleSymbolInChain(name.c_str(), bucket, firstWord, &chainAnchor);
            EXPECT_EQ(byIndex, byChain) << name << " firstWord " << firstWord;
            EXPECT_EQ(indexAnchor, chainAnchor) << name << " firstWord " << firstWord;
        }
    }

    // An entry named name, linked behind after (at its bucket's head when none), of the kind.
    static SYMBOL_ENTRY* entry(const char* name, std::uint8_t kind, SYMBOL_ENTRY* after = nullptr)
    {
        auto* e = reinterpret_cast<SYMBOL_ENTRY*>(g_SymbolHeapTop);
        std::strcpy(e->Name(), name);
        Asm_Commit_Symbol(e, after);
        e->kind = kind;
        return e;
    }
};

TEST_F(SymbolIndexTest, GeneratedNamesThatDifferInDigitsAndCaseFindWhatTheChainFinds)
{
    std::vector<std::string> lines;
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "L%04d", i);
        names.emplace_back(name);
        lines.push_back(std::string(name) + (i % 3 == 0 ? ":" : " EQU " + std::to_string(i)));
        if (i % 7 == 0)
            lines.push_back("        JMP     l" + std::string(name + 1));   // another case
    }
    lines.push_back("mac1 MACRO");
    lines.push_back("ENDM");
    lines.push_back("PURGE mac1");
    names.insert(names.end(), {"mac1", "MAC1", "nosuch", "l0001", "L2999", "L3000"});
    afterSource = [&names] {
        for (const std::string& name : names)
            expectSameAnswer(name);
        SYMBOL_ENTRY* anchor = nullptr;
        for (const char* defined : {"L0000", "l0001", "L2998", "MAC1"})
            EXPECT_NE(findVisibleSymbol(defined, Asm_Name_Hash(defined), true, &anchor), nullptr)
                << defined;
    };
    assembleLines(lines);
}

TEST_F(SymbolIndexTest, HiddenProcedureLocalAndAnchoredEntriesAgree)
{
    afterSource = [] {
        // Namesakes of every visibility, some linked behind an anchor, in several cases.
        SYMBOL_ENTRY* local = entry("count", 42);        // procedure-local: the anchor outside
        entry("COUNT", 36);                               // hidden kind
        entry("Count", kKindUndefined, local);            // behind the anchor
        entry("count", kKindPurgedMacro);                 // seen only as the first word
        SYMBOL_ENTRY* other = entry("other", 87);
        entry("OTHER", 99, other);
        entry("Count", 42, local);                        // a second local behind the first
        entry("zz9", 42);
        entry("COUNT", kKindUndefined, other);            // behind an entry of another name
        for (const char* name : {"count", "COUNT", "cOuNt", "other", "Other", "zz9", "zz8"})
            expectSameAnswer(name);
    };
    assemble("NOP\n");
}

}  // namespace
