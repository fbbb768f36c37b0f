// Shared set-up of the image tool tests: a program folder of their own with a USE_INC2 folder
// for description files, a recorder of message boxes, and builders of image files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "codegen/chip_params.h"
#include "codegen/code_options.h"
#include "codegen/image_writer.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "support/temp_folder.h"

namespace kvx::test {

// One recorded message box: its text and its type flags, from which the tests mask out the icon.
struct ShownMessage {
    std::string text;
    unsigned type;
};

// Replaces the message box and file dialog services with recorders, so tests run without a user
// and can check what was shown. The program folder is redirected to a temporary one for the length
// of each test.
class ImageToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Asm_Create_Arena();
        kvx::resetChipParams();
        Ide_Reset_Shell_Globals();
        g_ImageFileName.clear();
        // Has to be read before the folder is replaced below, since TearDown restores it.
        savedFolder_ = kvx::programFolder();
        std::filesystem::create_directories(dir_ + "/USE_INC2");
        kvx::setProgramFolder(dir_ + "/");
        // Comes after the new program folder is set, as TearDown also does after putting the old
        // one back.
        Ide_Reset_Paths();
        IDE_SERVICES services;
        // The recorders hold a pointer to this test object, so TearDown must remove them before it
        // is destroyed.
        services.messageBox = [this](std::string_view, std::string_view text, unsigned type) {
            shown_.push_back({std::string(text), type});
            return answer_;
        };
        services.fileDialog = [this](const char* title, const char*, const char*,
                                     std::string& path, std::string_view filter) {
            dialogTitle_ = title != nullptr ? title : "";
            dialogFilter_ = std::string(filter);
            dialogStart_ = path;
            // An empty answer, the default, acts as Cancel and leaves the caller's path unchanged.
            // Otherwise the path, which came in as the start name, is overwritten with the answer.
            if (dialogAnswer_.empty())
                return static_cast<int>(IDCANCEL);
            path = dialogAnswer_;
            return static_cast<int>(IDOK);
        };
        Ide_Install_Services(services);
    }
    void TearDown() override
    {
        Ide_Reset_Services();
        kvx::setProgramFolder(savedFolder_);
        Ide_Reset_Paths();
        kvx::resetChipParams();
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

public:
    static void write(const std::string& file, const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // Returns an empty vector when the file cannot be opened, the same as for an empty file.
    static std::vector<std::uint8_t> read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    }

protected:
    // A description file of the chip in USE_INC2.
    void describe(const std::string& chip, const std::string& text)
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a reader opens it.
        std::ofstream(dir_ + "/USE_INC2/" + chip + ".INC", std::ios::binary) << text;
    }

public:
    // The 256-byte header the image writer produces, with its fields given.
    static std::vector<std::uint8_t> header(const std::string& chip, unsigned version,
                                            unsigned used, unsigned body, unsigned pgmType,
                                            unsigned asmFormat, unsigned mode)
    {
        char text[128];
        // With a name of up to 15 characters the text is 68 long: 32 up to the used size, then
        // fields of 8, 4, 4, 8, 4, 4 and 4 hex digits. A longer name shifts the fields to the
        // right, so it suits only tests of the name.
        std::snprintf(text, sizeof text, "%15s %10s:%04X %08X%04X%04X%08X%04X%04X%04X",
                      chip.c_str(), "031126", 0x0102u, used, version, 0x1234u, body, pgmType,
                      asmFormat, mode);
        std::vector<std::uint8_t> h(256, 0);
        // Stops at 68 characters and copies no terminator; the rest of the 256 bytes stays zero.
        for (std::size_t i = 0; i < 68 && text[i] != 0; ++i)
            h[i] = static_cast<std::uint8_t>(text[i]);
        return h;
    }

public:
    // The index counts words from the start of the vector, header included, and the vector must
    // already be large enough. Stored low byte first: 0xABCD becomes CD AB.
    static void putWord(std::vector<std::uint8_t>& bytes, std::size_t index, unsigned word)
    {
        bytes[2 * index] = static_cast<std::uint8_t>(word & 0xFF);
        bytes[2 * index + 1] = static_cast<std::uint8_t>(word >> 8);
    }

protected:
    // Declared before dir_, which is initialised from it; members are set up in this order.
    kvxtest::TempFolder folder_{"imgtools"};
    std::string dir_ = folder_.path().string();
    std::string savedFolder_;
    std::vector<ShownMessage> shown_;
    int answer_ = IDOK;
    std::string dialogAnswer_;
    std::string dialogTitle_;
    std::string dialogFilter_;
    std::string dialogStart_;
};

}  // namespace kvx::test
