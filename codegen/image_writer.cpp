// Program image writer: ".KVX" with its text header, or the headerless ".BIN".
#include "codegen/image_writer.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "codegen/chip_params.h"
#include "codegen/final_passes.h"
#include "codegen/source_files.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"

std::string g_ImageFileName;

namespace {

// A text right-aligned in a field of n characters, or the first n characters of a longer
// one: the header's readers take every field from its fixed offset.
std::string fitted(const std::string& text, std::size_t n)
{
    if (text.size() >= n)
        return text.substr(0, n);
    return std::string(n - text.size(), ' ') + text;
}

unsigned low16(int value)
{
    return static_cast<unsigned>(value) & 0xFFFFu;
}

// The bytes of the image: the header when the chip takes one, then the ROM words, low byte
// first.
std::vector<std::uint8_t> imageBytes()
{
    std::vector<std::uint8_t> bytes;
    if (kvx::imageHasHeader())
        bytes = kvx::imageHeader();
    std::uint32_t words = g_ChipRecord.romSize;
    if (words > kvx::kRomWordCount)
        words = kvx::kRomWordCount;
    bytes.reserve(bytes.size() + 2u * words);
    for (std::uint32_t i = 0; i < words; ++i) {
        const std::uint16_t w = Asm_Rom_Word(i);
        bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return bytes;
}

// Whether the chosen image name is one of the files this build read: an OUTPUT naming the
// main source would replace the program's own text with its image.
bool isSourceOfBuild(const std::string& resolved)
{
    for (const std::string& source : g_SourceFiles) {
        if (kvx::resolvePath(source) == resolved)
            return true;
    }
    return false;
}

}  // namespace

namespace kvx {

bool outputNameHasFolder(std::string_view name)
{
    return name.find_first_of("/\\:") != std::string_view::npos || name == "." || name == "..";
}

bool imageHasHeader()
{
    return g_EvChipClass == 0 && g_ChipTestText.empty();
}

std::vector<std::uint8_t> imageHeader()
{
    char text[kImageHeaderTextSize + 1];
    std::snprintf(text, sizeof text, "%s %s:%04X %08X0006%04X%08X%04X%04X%04X",
                  fitted(g_ChipName, 15).c_str(), fitted(g_Version, 10).c_str(),
                  low16(g_IncVersion), static_cast<unsigned>(g_UsedSize),
                  static_cast<unsigned>(g_MaskOptionWord), static_cast<unsigned>(g_OtpBodySize),
                  low16(g_PgmType), low16(g_AsmFormat), low16(g_OptionWordMode));
    std::vector<std::uint8_t> header(kImageHeaderSize, 0);
    for (std::size_t i = 0; i < kImageHeaderTextSize && text[i] != 0; ++i)
        header[i] = static_cast<std::uint8_t>(text[i]);
    return header;
}

std::string imageFileName(std::string_view binPath)
{
    if (!g_OutputName.empty())
        return Ide_Path_Beside(binPath, g_OutputName);
    if (imageHasHeader())
        return Ide_Path_Change_Ext(binPath, ".KVX");
    return std::string(binPath);
}

}  // namespace kvx

void Gen_Write_Image(std::string_view path)
{
    if (!g_OutputName.empty() && kvx::outputNameHasFolder(g_OutputName)) {
        Asm_Print_Error("Cannot open output file %s ...", g_OutputName.c_str());
        return;
    }
    const std::string chosen = kvx::imageFileName(path);
    const std::string finalName = kvx::resolvePath(chosen);
    if (isSourceOfBuild(finalName)) {
        Asm_Print_Error("Cannot open output file %s ...", chosen.c_str());
        return;
    }

    const std::vector<std::uint8_t> bytes = imageBytes();
    const kvx::ReplaceResult result = kvx::replaceFile(
        finalName, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (result == kvx::ReplaceResult::NoTemporary) {
        Asm_Print_Error("Cannot open output file %s ...", chosen.c_str());
        return;
    }
    if (result != kvx::ReplaceResult::Replaced) {
        Asm_Print_Error("Cannot write output file %s ...", chosen.c_str());
        return;
    }

    // Only now that the new image stands are the images of the other names removed, so that a
    // failed build never leaves the program without its last good image.
    for (const char* ext : {".BIN", ".KVX", ".MSK"}) {
        const std::string old = kvx::resolvePath(Ide_Path_Change_Ext(path, ext));
        if (old != finalName)
            std::remove(old.c_str());
    }
    g_ImageFileName = finalName;
}
