// A fixture that assembles small sources the way a build runs one pass (pass reset, chip reset,
// file assembly, the source's own CHIP) against a chip list of its own, and reads back ECHO
// texts and symbols. Shared by the tests of text macros and of conditional assembly.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/build_directives.h"
#include "asm/conditionals.h"
#include "asm/diagnostics.h"
#include "asm/error_table.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/kinds.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "asm/symbols.h"
#include "codegen/chip_database.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "driver/build_driver.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "services/sim_services.h"
#include "support/source_build.h"
#include "support/source_setup.h"

namespace kvxtest {

class SourceCase : public ::testing::Test, protected SourceBuild {
protected:
    SourceCase() : SourceBuild("srccase") { chip.clear(); }

    void SetUp() override
    {
        kvxtest::resetSourceBuild();
        kvx::resetConditionals();
        g_ChipList.chips.push_back(kvxtest::makeTestChip("KVX8T256", 256));
    }

    void TearDown() override
    {
        kvx::clearCurrentFolder();
        g_ChipList.RemoveAll();
        g_MainPath.clear();
    }

    // The texts of the plain messages (ECHO) in order.
    static std::vector<std::string> echoes()
    {
        std::vector<std::string> out;
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            const CMessageEntry& e = g_MessageList.GetAt(i);
            if (e.type == kMessagePlain)
                out.push_back(e.text);
        }
        return out;
    }

    static int errorCount() { return errors(); }

    // The stored text of a text macro, or "<none>" when the name is not one.
    static std::string textOf(const char* name)
    {
        SYMBOL_ENTRY* s = Asm_Find_Symbol_Kind(name, kvx::kKindTextMacro);
        if (s == nullptr)
            return "<none>";
        const char* t = Asm_Stored_Text(s->value);
        return t != nullptr ? t : "";
    }

    // The value of a symbol of the given kind, or -1 when there is none of that kind.
    static long long valueOf(const char* name, int kind)
    {
        SYMBOL_ENTRY* s = Asm_Find_Symbol_Kind(name, kind);
        return s != nullptr ? static_cast<long long>(s->value) : -1;
    }

    std::string dir_ = folder().path().string();
};

}  // namespace kvxtest
