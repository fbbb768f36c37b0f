// The mask-ROM description file (.SIL) written from a program image.
#include "codegen/sil_file.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "codegen/image_writer.h"
#include "platform/file_io.h"
#include "services/paths.h"
#include "services/shell_services.h"

namespace kvx {

namespace {

// Turns a program image into the text of a .SIL file and writes it beside the image.
// silFileCommand asks for the path, writeSilFile reads the image and an optional header file, and
// silFileText joins header, data lines, closing line and ".eom". The text helpers work with bare
// LF, and withCrLf adds the CR at the end, so new text must pass through it exactly once.
constexpr std::size_t kKvxHeaderBytes = 256;
// The largest image the command reads: far above any ROM of the family.
constexpr std::size_t kMaxImageBytes = 64u << 20;

constexpr const char* kAddressLines =
    "+ ADR[16] ADR[15] ADR[14] ADR[13] ADR[12] ADR[11] ADR[10] ADR[9]  ADR[8]\n"
    "+ ADR[7]  ADR[6]  ADR[5]  ADR[4]  ADR[3]  ADR[2]  ADR[1]  ADR[0]\n";

const char* dataLines(int width)
{
    switch (width) {
    case 6: return "+ D[5] D[4] D[3] D[2] D[1] D[0]\n";
    case 8: return "+ D[7] D[6] D[5] D[4] D[3] D[2] D[1] D[0]\n";
    case 12: return "+ D[11] D[10] D[9] D[8] D[7] D[6]\n+ D[5] D[4] D[3] D[2] D[1] D[0]\n";
    case 16:
        return "+ D[15] D[14] D[13] D[12] D[11] D[10] D[9] D[8]\n"
               "+ D[7] D[6] D[5] D[4] D[3] D[2] D[1] D[0]\n";
    default: return "";
    }
}

// The texts for 6 and 8 end without a line feed because what follows, from dataText or
// closingLine, begins with one.
const char* invertedDataLine(int width)
{
    switch (width) {
    case 6: return "+ /D[5] D[4] D[3] D[2] D[1] D[0]";
    case 8: return "+ /D[7] D[6] D[5] D[4] D[3] D[2] D[1] D[0]";
    case 12: return "+ /D[11] D[10] D[9] D[8] D[7] D[6] D[5] D[4] D[3] D[2] D[1] D[0]\n";
    case 16:
        return "+ /D[15] D[14] D[13] D[12] D[11] D[10] D[9] D[8] D[7] D[6] D[5] D[4] D[3] D[2] "
               "D[1] D[0]\n";
    default: return "";
    }
}

std::string builtInHeader(int width)
{
    std::string text = ".macro ROM47L\n";
    text += kAddressLines;
    text += dataLines(width);
    text += "ROM47L .rom\n";
    text += kAddressLines;
    text += invertedDataLine(width);
    return text;
}

// The address prefix of a line: its precision grows with the image's size.
const char* addressFormat(std::size_t bytes)
{
    // The limits fit word addresses: 0x2000 bytes are 0x1000 words, whose last line starts at FF0,
    // three digits. The precision is a minimum, so a longer address is still printed in full.
    if (bytes <= 0x2000)
        return "\n+ %.3X";
    if (bytes <= 0x20000)
        return "\n+ %.4X";
    if (bytes <= 0x200000)
        return "\n+ %.5X";
    return "\n+ %.6X";
}

std::string dataText(std::string_view bytes, int width)
{
    // The image is taken in pairs of bytes, so an odd last byte is dropped: 5 bytes give 2 pairs.
    const std::size_t words = bytes.size() / 2;
    const std::size_t perLine = width == 6 || width == 8 ? 8 : 16;
    const char* prefix = addressFormat(bytes.size());
    std::string text;
    char buffer[32];
    std::uint32_t address = 0;
    // The address counts printed values, so it grows by 16 in both layouts: 8 pairs print 16
    // single bytes at widths 6 and 8, and 16 pairs print 16 words at 12 and 16.
    for (std::size_t first = 0; first < words; first += perLine, address += 16) {
        std::snprintf(buffer, sizeof buffer, prefix, static_cast<unsigned>(address));
        text += buffer;
        for (std::size_t i = first; i < words && i < first + perLine; ++i) {
            // Without the step through unsigned char, a byte FF would become FFFFFFFF where char
            // is signed.
            const unsigned low = static_cast<unsigned char>(bytes[2 * i]);
            const unsigned high = static_cast<unsigned char>(bytes[2 * i + 1]);
            const char* space = i == first ? "" : " ";
            // For the bytes 12h 34h, width 12 keeps six bits of each with the first on top and
            // prints /4B4, width 16 puts the second on top and prints /3412, and the byte widths
            // print /12 /34.
            if (width == 12)
                std::snprintf(buffer, sizeof buffer, "%s/%03X", space,
                              ((low & 0x3F) << 6) | (high & 0x3F));
            else if (width == 16)
                std::snprintf(buffer, sizeof buffer, "%s/%04X", space, (high << 8) | low);
            else
                std::snprintf(buffer, sizeof buffer, "%s/%02X /%02X", space, low, high);
            text += buffer;
        }
    }
    return text;
}

const char* closingLine(int width)
{
    switch (width) {
    case 6:
    case 8: return "\n+ ?\?\?\?\?/FF\n";
    case 12: return "\n+ ?\?\?\?\?/3FF\n";
    case 16: return "\n+ ?\?\?\?\?/FFFF\n";
    default: return "";
    }
}

bool knownWidth(int width)
{
    return width == 6 || width == 8 || width == 12 || width == 16;
}

// Puts a CR before each LF without looking for one already there, so text with CR LF would come
// out as CR CR LF.
std::string withCrLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

bool hasKvxExtension(const std::string& path)
{
    return Ide_Path_Ext_In_List(path, {".KVX"}) != 0;
}

}  // namespace

std::string silFileText(std::string_view imageBytes, bool kvxImage, int width,
                        const std::string* header)
{
    std::string_view data = imageBytes;
    // The size test keeps substr from throwing when the image is shorter than its header; such an
    // image gives no data lines.
    if (kvxImage)
        data = data.size() > kKvxHeaderBytes ? data.substr(kKvxHeaderBytes) : std::string_view{};
    std::string body;
    if (knownWidth(width)) {
        body += dataText(data, width);
        body += closingLine(width);
    }
    body += ".eom\n";
    // A header of the user's is taken as it is; the built-in text gets the file's line ends.
    return (header ? *header : withCrLf(builtInHeader(width))) + withCrLf(body);
}

bool writeSilFile(const std::string& imagePath, int width)
{
    std::vector<char> image;
    if (readFileInto(imagePath, image, kMaxImageBytes) != ReadResult::Read)
        return false;
    std::vector<char> headerBytes;
    std::string header;
    // A header file that cannot be read counts as missing, and the built-in header is used.
    const bool ownHeader =
        readFileInto(Ide_Program_File("Tarvo.SIL"), headerBytes, kMaxImageBytes) == ReadResult::Read;
    if (ownHeader)
        header.assign(headerBytes.begin(), headerBytes.end());
    const std::string text = silFileText(std::string_view(image.data(), image.size()),
                                         hasKvxExtension(imagePath), width,
                                         ownHeader ? &header : nullptr);
    return replaceFileBytes(Ide_Path_Change_Ext(imagePath, ".SIL"), text);
}

void silFileCommand(int width)
{
    std::string path = g_ImageFileName;
    if (Ide_File_Dialog("Open .KVX / .BIN", nullptr, nullptr, path,
                        "Binary (*.bin,*.kvx)|*.bin;*.kvx|All (*.*)|*.*||") != IDOK)
        return;
    writeSilFile(path, width);
}

}  // namespace kvx
