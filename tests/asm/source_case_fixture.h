// A fixture that assembles small sources the way a build runs one pass (pass reset, chip reset,
// file assembly) against a chip list of its own, and reads back messages, ECHO texts and
// symbols. Shared by the tests of text macros and of conditional assembly.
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
#include "support/source_setup.h"
#include "support/temp_folder.h"

namespace kvxtest {

class SourceCase : public ::testing::Test {
protected:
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

    std::string write(const std::string& name, const std::string& text)
    {
        const std::filesystem::path p = std::filesystem::path(dir_) / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    // Lines joined with CR LF, assembled as one pass of a build.
    void assemble(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& l : lines)
            text += l + "\r\n";
        const std::string path = write("main.asm", text);
        Asm_Reset_Message_List();
        Asm_Reset_Pass();
        Gen_Reset_Chip();
        kvx::clearBuildDirectivePass();
        g_MainPath = path;
        Asm_Assemble_File(path, 0);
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

    // Line of the first report of error n (matched by its message up to a placeholder); -1
    // when there is none.
    static int lineOf(int n)
    {
        std::string message = Asm_Error_Message(n);
        message = message.substr(0, message.find('%'));
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            const CMessageEntry& e = g_MessageList.GetAt(i);
            if (e.type == kMessageError && e.text.compare(0, message.size(), message) == 0)
                return e.line;
        }
        return -1;
    }

    static bool reported(int n) { return lineOf(n) >= 0; }

    static int errorCount()
    {
        int n = 0;
        for (int i = 0; i < g_MessageList.GetCount(); ++i)
            n += g_MessageList.GetAt(i).type == kMessageError ? 1 : 0;
        return n;
    }

    static std::string messages()
    {
        std::string all;
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            const CMessageEntry& e = g_MessageList.GetAt(i);
            all += std::to_string(e.line) + " [" + std::to_string(e.type) + "] " + e.text + "\n";
        }
        return all;
    }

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

    kvxtest::TempFolder folder_{"srccase"};
    std::string dir_ = folder_.path().string();
};

}  // namespace kvxtest
