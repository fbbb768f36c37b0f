// Assembling small sources as one pass of a build meets them: the pass reset, the directives,
// a test chip selected by its CHIP statement (or none, the source selecting its own), then the
// main file, written into a temporary folder of the test that is removed when the fixture ends.
// A test may add statement rows of its own, a listing, a program folder and hooks around the
// main file, and reads back the words and the messages.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/error_table.h"
#include "asm/keywords.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"
#include "codegen/operand_kinds.h"
#include "driver/build_driver.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"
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
    explicit SourceBuild(std::string_view tag = "build")
        : folder_(tag), savedProgramFolder_(kvx::programFolder())
    {
        Asm_Create_Arena();
        kvx::buildKeywordTables();
        Gen_Init_Operand_Compat();   // the settings load does this at start-up
    }
    ~SourceBuild()
    {
        if (ownProgramFolder_) {
            kvx::setProgramFolder(savedProgramFolder_);
            Ide_Reset_Paths();
        }
        g_MainPath.clear();
    }
    SourceBuild(const SourceBuild&) = delete;
    SourceBuild& operator=(const SourceBuild&) = delete;

    // What the pass meets before the main file. chip: the words after CHIP of the test chip
    // selected by its CHIP statement, after which every word tag is cleared and the location
    // counter set to startAddress; empty for none, as a build starts: the build's chip reset,
    // and a CHIP statement of the source selects from g_ChipList as the test left it.
    std::string chip = "KVXTD8K";
    std::function<void()> afterChip;    // chip parameters no CHIP statement gives
    std::uint32_t startAddress = 0;
    std::vector<KEYWORD_ENTRY*> statements;   // test rows, put in after the pass's directives
    bool listing = false;               // the pass writes the main file's listing beside it
    bool keepMessages = false;          // the messages of the passes before stay in the list
    std::function<void()> afterSource;  // the end of the pass, after the main file

    // Writes the file into the folder as it stands, making the folders of its name; returns its
    // path.
    std::string write(std::string_view name, std::string_view bytes) const
    {
        const std::filesystem::path path = folder_.path() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // A program folder of the test's own below its folder, so that "USE_INC2" and "$:" names
    // are found there; the one before is given back when the fixture ends. Returns it with a
    // closing "/".
    std::string useProgramFolder(std::string_view name)
    {
        const std::string program = folder_.file(name) + "/";
        std::filesystem::create_directories(program);
        kvx::setProgramFolder(program);
        Ide_Reset_Paths();
        ownProgramFolder_ = true;
        return program;
    }

    // Assembles text (lines ending in "\n" or CR LF) as the main file "main.asm".
    void assemble(std::string_view text) { assembleFile(write("main.asm", crlfLines(text))); }

    // Assembles the lines, each ended with CR LF, as the main file "main.asm".
    void assembleLines(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        assembleFile(write("main.asm", text));
    }

    // One pass over the file as the main file, which need not exist: the pass reset, the
    // chip, the main file, the end of the pass, the listing.
    void assembleFile(const std::string& path)
    {
        if (!keepMessages)
            Asm_Reset_Message_List();
        kvx::resetEncoderState();
        Asm_Reset_Pass();
        if (chip.empty()) {
            Gen_Reset_Chip();
            insertStatements();
            if (afterChip)
                afterChip();
        } else {
            kvx::installPassTables();   // the directives, as the chip reset of a build does
            insertStatements();
            selectTestChip(chip);
            if (afterChip)
                afterChip();
            std::fill_n(g_RomWordAttr, kvx::kAddrRecordCount, 0xFFFF);
            g_LocationCounter = startAddress;
        }
        g_MainPath = path;
        if (listing)
            g_ListingWanted = 1;
        Asm_Begin_Listing(path);
        Asm_Assemble_File(path, 0);
        if (afterSource)
            afterSource();
        Asm_Finish_Listing(path);
        if (listing)
            g_ListingWanted = 0;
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

    // The first report of error n: an entry of the kind whose text is the message of row n, up
    // to its first placeholder when it is formatted; null when there is none.
    static const CMessageEntry* reportOf(int n, int kind = kMessageError)
    {
        std::string message = Asm_Error_Message(n);
        message = message.substr(0, message.find('%'));
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            const CMessageEntry& e = g_MessageList.GetAt(i);
            if (e.type == kind && e.text.compare(0, message.size(), message) == 0)
                return &e;
        }
        return nullptr;
    }
    static bool reported(int n, int kind = kMessageError) { return reportOf(n, kind) != nullptr; }
    // The line of the first report of error n; -1 when there is none.
    static int lineOf(int n, int kind = kMessageError)
    {
        const CMessageEntry* e = reportOf(n, kind);
        return e != nullptr ? e->line : -1;
    }

    // The first entry whose text holds part, of the kind when one is given; null when none.
    static const CMessageEntry* findText(std::string_view part, int kind = -1)
    {
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            const CMessageEntry& e = g_MessageList.GetAt(i);
            if ((kind < 0 || e.type == kind) && e.text.find(part) != std::string::npos)
                return &e;
        }
        return nullptr;
    }
    static bool hasText(std::string_view part, int kind = -1)
    {
        return findText(part, kind) != nullptr;
    }

    // Every entry as "file(line) [kind] text", for failure messages.
    static std::string messages()
    {
        std::string all;
        for (int i = 0; i < g_MessageList.GetCount(); ++i) {
            const CMessageEntry& e = g_MessageList.GetAt(i);
            all += std::filesystem::path(e.file).filename().string() + "(" +
                   std::to_string(e.line) + ") [" + std::to_string(e.type) + "] " + e.text + "\n";
        }
        return all;
    }

    const TempFolder& folder() const { return folder_; }

private:
    void insertStatements() const
    {
        for (KEYWORD_ENTRY* row : statements)
            row->Insert();
    }

    TempFolder folder_;
    std::string savedProgramFolder_;
    bool ownProgramFolder_ = false;
};

}  // namespace kvxtest
