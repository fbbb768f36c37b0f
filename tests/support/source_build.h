// Assembling small sources as one pass of a build meets them: the pass reset, the directives,
// a test chip selected by its CHIP statement, then the main file, written into a temporary
// folder of the test that is removed when the fixture ends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/error_table.h"
#include "asm/keywords.h"
#include "asm/message_list.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"
#include "codegen/operand_kinds.h"
#include "support/temp_folder.h"
#include "support/test_chips.h"

namespace kvxtest {

// The text with every "\n" that does not follow a CR made a CR LF, and a closing CR LF.
inline std::string crlfLines(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out + "\r\n";
}

class SourceBuild {
public:
    explicit SourceBuild(std::string_view tag = "build") : folder_(tag)
    {
        Asm_Create_Arena();
        kvx::buildKeywordTables();
        Gen_Init_Operand_Compat();   // the settings load does this at start-up
    }

    std::string chip = "KVXTD8K";      // the words after CHIP
    std::function<void()> afterChip;    // chip parameters no CHIP statement gives
    std::uint32_t startAddress = 0;

    // Writes the file into the folder as it stands; returns its path.
    std::string write(std::string_view name, std::string_view bytes) const
    {
        const std::string path = folder_.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Assembles text (lines ending in "\n" or CR LF) as the main file "main.asm".
    void assemble(std::string_view text)
    {
        const std::string path = write("main.asm", crlfLines(text));
        Asm_Reset_Message_List();
        kvx::resetEncoderState();
        Asm_Reset_Pass();
        kvx::installPassTables();   // the directives, as the chip reset of a build installs them
        selectTestChip(chip);
        if (afterChip)
            afterChip();
        std::fill_n(g_RomWordAttr, kvx::kAddrRecordCount, 0xFFFF);
        g_LocationCounter = startAddress;
        Asm_Assemble_File(path, 0);
    }

    // The words from the address up to the location counter.
    static std::vector<std::uint16_t> words(std::uint32_t from = 0)
    {
        return {g_RomImage + from, g_RomImage + std::max(from, g_LocationCounter)};
    }

    static int count(int kind)
    {
        int n = 0;
        for (int i = 0; i < g_MessageList.GetCount(); ++i)
            n += g_MessageList.GetAt(i).type == kind ? 1 : 0;
        return n;
    }
    static int errors() { return count(kMessageError); }

    // Whether error n was reported: an entry of the kind whose text is the message of row n, up
    // to its first placeholder when it is formatted.
    static bool reported(int n, int kind = kMessageError)
    {
        std::string message = Asm_Error_Message(n);
        message = message.substr(0, message.find('%'));
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            const CMessageEntry& e = g_MessageList.GetAt(i);
            if (e.type == kind && e.text.compare(0, message.size(), message) == 0)
                return true;
        }
        return false;
    }

    static std::string messages()
    {
        std::string all;
        for (int i = 0; i < g_MessageList.GetCount(); ++i)
            all += g_MessageList.GetAt(i).text + "\n";
        return all;
    }

    const TempFolder& folder() const { return folder_; }

private:
    TempFolder folder_;
};

}  // namespace kvxtest
