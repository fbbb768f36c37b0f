// Fill RAM: the dialog's values checked, then the range filled with a byte, loaded from a file or
// saved into one.
#include "debugger/fill_ram.h"

#include <cstdio>
#include <vector>

#include "codegen/chip_params.h"
#include "debugger/project_settings.h"
#include "debugger/session.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/shell_services.h"

// Asks for a range through the caller's dialog, repeating until the values pass, then fills it,
// loads it or saves it. g_FillRam holds both the earlier answers and the working values: the
// checks write into it as they go, and the next turn's dialog texts are made from it. The target's
// memory is touched only after the start, the length and the end of the range have passed.
FILL_RAM_SETTINGS g_FillRam;

namespace {

constexpr int kSysRegFirst = 0x80;
constexpr int kSysRegLast = 0xFF;
// A file larger than this cannot fit any chip's RAM; it is refused unread as too long.
constexpr std::size_t kLargestFill = 0x10000;

// Without prefix or leading zeros, so that the text passes readHex again: 128 becomes "80".
std::string hexText(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
}

// Hexadecimal digits only, as the dialog's edits take them; the value is stored when it reads.
bool readHex(const std::string& text, int& value)
{
    if (text.empty() || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    int v = 0;
    if (!Dbg_Parse_Int(text.c_str(), &v, 1))
        return false;
    value = v;
    return true;
}

bool isSystemRegister(int address)
{
    return address >= kSysRegFirst && address <= kSysRegLast;
}

void failedFile(const std::string& path)
{
    Ide_Message_Box("Failed to open file (" + path + ").", MB_OK | MB_ICONQUESTION);
}

}  // namespace

bool Dbg_Fill_Ram(const FillRamDialog& dialog)
{
    for (;;) {
        // The request is a copy built anew each turn, so cancelling leaves the settings as the
        // last confirmed turn left them.
        FILL_RAM_REQUEST r{hexText(g_FillRam.start), hexText(g_FillRam.length),
                           hexText(g_FillRam.data), 0, g_FillRam.file};
        if (!dialog || !dialog(r))
            return false;
        g_FillRam.mode = r.mode;
        if (r.mode != 0)
            g_FillRam.file = r.file;
        // The start is stored before it is compared with the RAM size, so a start that is too high
        // is shown again for correction.
        if (!readHex(r.start, g_FillRam.start) || g_FillRam.start >= g_RamSize)
            continue;
        std::vector<char> bytes;
        if (r.mode == 0) {
            if (!readHex(r.length, g_FillRam.length) || !readHex(r.data, g_FillRam.data) ||
                g_FillRam.data >= 0x100)
                continue;
        } else if (r.mode == 1) {
            const std::string path = kvx::resolvePath(r.file);
            const kvx::ReadResult read = kvx::readFileInto(path, bytes, kLargestFill);
            if (read == kvx::ReadResult::Failed) {
                failedFile(r.file);
                continue;
            }
            // A refused file gets length 0x10001, which leads to the "too long" message below and
            // keeps the write loop from indexing bytes that were not read.
            g_FillRam.length = read == kvx::ReadResult::TooLarge
                                   ? static_cast<int>(kLargestFill) + 1
                                   : static_cast<int>(bytes.size());
        } else if (!readHex(r.length, g_FillRam.length)) {
            continue;
        }
        if (g_FillRam.length == 0) {
            Ide_Message_Box("Length can not be zero !!", MB_OK | MB_ICONQUESTION);
            continue;
        }
        // The end is exclusive: with 0x800 bytes of RAM, start 0x7F0 and length 0x10 pass, while
        // length 0x11 does not.
        if (g_FillRam.start + g_FillRam.length > g_RamSize) {
            Ide_Message_Box("The length too long !!", MB_OK | MB_ICONQUESTION);
            continue;
        }
        const int start = g_FillRam.start;
        const int length = g_FillRam.length;
        if (r.mode == 2) {
            // The whole range is collected before the file is replaced. System registers are read
            // into it too; only the write loop below skips them.
            std::string out(static_cast<std::size_t>(length), '\0');
            for (int k = 0; k < length; ++k) {
                g_FillRam.data = Dbg_Read_Data_Byte(start + k).value;
                out[static_cast<std::size_t>(k)] = static_cast<char>(g_FillRam.data);
            }
            if (!kvx::replaceFileBytes(kvx::resolvePath(r.file), out)) {
                failedFile(r.file);
                continue;
            }
            return true;
        }
        // k also advances over skipped registers, so file bytes keep their addresses: loading at
        // 0x7E, bytes 0 and 1 are written, the next 0x80 are dropped, and byte 0x82 goes to 0x100.
        for (int k = 0; k < length; ++k) {
            if (r.mode == 1)
                g_FillRam.data = static_cast<unsigned char>(bytes[static_cast<std::size_t>(k)]);
            if (!isSystemRegister(start + k))
                Dbg_Write_Data_Byte(start + k, static_cast<std::uint8_t>(g_FillRam.data));
        }
        return true;
    }
}

namespace kvx {

void resetFillRam()
{
    g_FillRam = FILL_RAM_SETTINGS{};
}

}  // namespace kvx
