// Program image writer: ".KVX" with its text header, or the headerless ".BIN".
#include "codegen/image_writer.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "codegen/chip_params.h"
#include "codegen/final_passes.h"
#include "codegen/source_files.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"

std::string g_LastImagePath;

namespace kvx {
long imageWriteFailAt = -1;
}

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

// A temporary file of its own beside the final name; -1 when none can be created.
int createTemporary(const std::string& finalName, std::string& tempName)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = finalName + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) +
                   ".tmp";
        const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Writes every byte; false on the first failure (the test hook counts as one).
bool writeAll(int fd, const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t chunk = bytes.size() - done;
        if (kvx::imageWriteFailAt >= 0) {
            const std::size_t limit = static_cast<std::size_t>(kvx::imageWriteFailAt);
            if (done >= limit)
                return false;
            if (chunk > limit - done)
                chunk = limit - done;
        }
        const ssize_t n = ::write(fd, bytes.data() + done, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// An OUTPUT name of a chip description may only name a file beside the main file: a folder
// part (either separator, a drive, "." or "..") would let a description write anywhere.
bool outputNameHasFolder(const std::string& name)
{
    return name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..";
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
    if (!g_OutputName.empty() && outputNameHasFolder(g_OutputName)) {
        Asm_Print_Error("Cannot open output file %s ...", g_OutputName.c_str());
        return;
    }
    const std::string chosen = kvx::imageFileName(path);
    const std::string finalName = kvx::resolvePath(chosen);
    if (isSourceOfBuild(finalName)) {
        Asm_Print_Error("Cannot open output file %s ...", chosen.c_str());
        return;
    }

    std::string temp;
    const int fd = createTemporary(finalName, temp);
    if (fd < 0) {
        Asm_Print_Error("Cannot open output file %s ...", chosen.c_str());
        return;
    }
    bool ok = writeAll(fd, imageBytes());
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = std::rename(temp.c_str(), finalName.c_str()) == 0;
    if (!ok) {
        std::remove(temp.c_str());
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
    g_LastImagePath = finalName;
}
