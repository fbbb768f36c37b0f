// Image readers and the HEX conversion: header and option-word decoders, option text, Intel
// HEX writer and the "Output HEX" command.
#include "link/image_readers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <sstream>
#include <vector>

#include "codegen/chip_description.h"
#include "codegen/chip_params.h"
#include "codegen/code_options.h"
#include "codegen/image_writer.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"

namespace {

// The image begins with this many bytes of text fields and the code follows. The header parsers
// below also take it as the hard end of their scans, so a buffer passed to them must hold all 256
// bytes.
constexpr std::size_t kHeaderSize = 256;
constexpr std::size_t kOptionBytes = 8;
// A divisor of 0x10000, which Gen_Write_Hex relies on: line offsets land exactly on the 64 KB
// boundaries, and no data record crosses one.
constexpr std::size_t kHexLineBytes = 16;
// The OTP body size of an image can name at most the words of the program memory; a larger
// value is a damaged header, not a size to pad to.
constexpr std::uint32_t kMaxOtpBodyWords = 0x80000;

int question(const std::string& text)
{
    return Ide_Message_Box(text, MB_OK | MB_ICONQUESTION);
}

bool isBlank(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The -1 for a character that is no hexadecimal digit is what ends a number in imageHeaderHex.
int hexDigit(std::uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool hasExtension(std::string_view path, std::string_view ext)
{
    return Ide_Path_Ext_In_List(path, {ext}) != 0;
}

// Reads a whole regular file; false when it is missing, no regular file or cannot be read to its
// end.
bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    const std::optional<std::string> text = kvx::readWholeFile(kvx::resolvePath(path));
    if (!text)
        return false;
    bytes.assign(text->begin(), text->end());
    return true;
}

char hexChar(unsigned v)
{
    // The mask lets appendByte pass the whole byte for the low digit.
    return "0123456789ABCDEF"[v & 0xF];
}

void appendByte(std::string& line, unsigned byte)
{
    line += hexChar(byte >> 4);
    line += hexChar(byte);
}

// One HEX record: ":" length, offset, type, data, checksum.
std::string hexRecord(unsigned type, unsigned offset, const std::uint8_t* data, std::size_t n)
{
    std::string line = ":";
    // The checksum covers the length, both offset bytes, the type and the data, but not the colon.
    unsigned sum = static_cast<unsigned>(n) + (offset & 0xFF) + ((offset >> 8) & 0xFF) + type;
    appendByte(line, static_cast<unsigned>(n));
    appendByte(line, (offset >> 8) & 0xFF);
    appendByte(line, offset & 0xFF);
    appendByte(line, type);
    for (std::size_t k = 0; k < n; ++k) {
        appendByte(line, data[k]);
        sum += data[k];
    }
    // The two's complement of the sum makes all bytes of the record add up to 0 modulo 256. The
    // outer mask turns 0x100 into 0 when the low byte of the sum is already 0.
    appendByte(line, (0x100 - (sum & 0xFF)) & 0xFF);
    return line;
}

// The ".KVX" image padded to the OTP body size: the code up to its last word, zero bytes,
// and the last word (the option word) as the last two bytes. Empty after a message.
bool kvxHexBytes(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& out)
{
    // At least one word must follow the header, since the last word is fetched at length - 2
    // below.
    if (file.size() < kHeaderSize + 2) {
        question("The file format is unknown !!!");
        return false;
    }
    const std::uint8_t* header = file.data();
    const std::size_t length = file.size() - kHeaderSize;
    const std::uint32_t used = kvx::imageHeaderHex(header, 32, 8);
    const std::uint32_t body = kvx::imageHeaderHex(header, 48, 8);
    // Both header counts are in words, while length is in bytes. With 0x200 code bytes, a used
    // count of 0xFF passes and 0x100 is refused.
    if (used >= length / 2) {
        question("The file format is unknown !!!");
        return false;
    }
    // This also refuses a body size of 0, because used is unsigned, so total - 2 below cannot wrap
    // around.
    if (used >= body) {
        question("Code too large, can't fill to OTP !!!");
        return false;
    }
    if (body > kMaxOtpBodyWords) {
        question("The file format is unknown !!!");
        return false;
    }
    const std::uint8_t* code = header + kHeaderSize;
    const std::size_t total = static_cast<std::size_t>(body) * 2;
    out.assign(total, 0);
    // The last word is held back from the copy because it moves to the end of the body. With 10
    // code bytes and a body of 8 words, bytes 0 to 7 are copied, 8 to 13 stay zero and the last
    // word lands at 14 and 15. When the file holds more than the body, the words between the
    // copied part and the last word are dropped.
    const std::size_t keep = std::min(length - 2, total - 2);
    std::copy(code, code + keep, out.begin());
    out[total - 2] = code[length - 2];
    out[total - 1] = code[length - 1];
    return true;
}

}  // namespace

namespace kvx {

bool pgmTypeStoresLittleEndian(int pgmType)
{
    return pgmType == 3 || (pgmType >= 6 && pgmType <= 15);
}

std::string imageHeaderChipName(const std::uint8_t* header)
{
    std::size_t i = 0;
    while (i < kHeaderSize && isBlank(header[i]))
        ++i;
    std::string name;
    // A zero byte ends the name too, so a header that starts with one gives an empty name.
    while (i < kHeaderSize && header[i] != 0 && !isBlank(header[i]) && name.size() < 16)
        name += static_cast<char>(header[i++]);
    return name;
}

std::uint32_t imageHeaderHex(const std::uint8_t* header, std::size_t offset, std::size_t width,
                             bool* ok)
{
    std::size_t i = offset;
    const std::size_t end = std::min(kHeaderSize, offset + width);
    // A formatted read skips blanks before the number; the width counts the digits only.
    while (i < kHeaderSize && isBlank(header[i]))
        ++i;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    // Skipped blanks move the end of the field along with the number. For offset 56 and width 4,
    // two leading blanks put the first digit at 58 and let the read run up to 62, into the next
    // field. The header end still limits it.
    const std::size_t last = std::min(kHeaderSize, std::max(end, i + width));
    for (; i < last && digits < width; ++i, ++digits) {
        const int d = hexDigit(header[i]);
        if (d < 0)
            break;
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    if (ok != nullptr)
        *ok = digits > 0;
    return value;
}

}  // namespace kvx

void Gen_Decode_Image_Header(const std::uint8_t* header)
{
    // The defaults come first because an unreadable or older version returns early and must not
    // keep the settings of the previous image. Once the version admits a field, a field without
    // digits becomes 0, not 1.
    g_AsmFormat = 1;
    g_OptionWordMode = 1;
    g_PgmType = 1;
    g_ChipName = kvx::imageHeaderChipName(header);
    bool ok = false;
    const std::uint32_t version = kvx::imageHeaderHex(header, 40, 4, &ok);
    if (!ok || version < 4)
        return;
    g_PgmType = static_cast<int>(kvx::imageHeaderHex(header, 56, 4));
    if (version > 4) {
        g_AsmFormat = static_cast<int>(kvx::imageHeaderHex(header, 60, 4));
        g_OptionWordMode = static_cast<int>(kvx::imageHeaderHex(header, 64, 4));
    }
}

void Gen_Decode_Option_Words(const std::uint8_t* b)
{
    const bool little = kvx::pgmTypeStoresLittleEndian(g_PgmType);
    if (g_OptionWordMode == 1) {
        // Only the last word of the image counts in this mode, and the upper 48 bits become zero.
        // Bytes 0x12, 0x34 give 0x3412 little-endian and 0x1234 otherwise.
        const std::uint64_t word = little ? (b[6] | (b[7] << 8)) : ((b[6] << 8) | b[7]);
        g_CodeOptionWords = word;
        return;
    }
    std::uint64_t value = 0;
    if (little) {
        // The last word is the lowest in both layouts; only the bytes within a word change places.
        // Bytes 01 to 08 give 0x0201040306050807 here and 0x0102030405060708 in the other branch.
        for (int i = 0; i < 4; ++i) {
            const std::uint64_t word = b[6 - 2 * i] | (b[7 - 2 * i] << 8);
            value |= word << (16 * i);
        }
    } else {
        for (int i = 0; i < 8; ++i)
            value |= static_cast<std::uint64_t>(b[7 - i]) << (8 * i);
    }
    g_CodeOptionWords = value;
}

int Gen_Read_Image_Header(const char* path)
{
    std::FILE* in = kvx::openRegularFile(kvx::resolvePath(path != nullptr ? path : ""));
    if (in == nullptr) {
        question("Can't open the .KVX file !!");
        return 0;
    }
    // A short file leaves the rest of the header and the option words zero.
    std::uint8_t header[kHeaderSize] = {};
    (void)std::fread(header, 1, kHeaderSize, in);
    Gen_Decode_Image_Header(header);
    std::uint8_t last[kOptionBytes] = {};
    if (std::fseek(in, 0, SEEK_END) == 0) {
        // A failed ftell returns -1, which fails the size test as well and leaves the option bytes
        // zero.
        const long size = std::ftell(in);
        if (size >= static_cast<long>(kOptionBytes) &&
            std::fseek(in, size - static_cast<long>(kOptionBytes), SEEK_SET) == 0)
            (void)std::fread(last, 1, kOptionBytes, in);
    }
    std::fclose(in);
    // Must follow the header decoding, which sets the PGM_TYPE and option-word mode that this step
    // reads.
    Gen_Decode_Option_Words(last);
    return 1;
}

void Gen_Option_Text(std::string_view chipName, std::string& text)
{
    const std::string chip(chipName);
    // The index is a bit position in the 64-bit option value, not a line count; a field wider than
    // one bit moves it further inside the loop.
    for (int i = 0; i < 64; ++i) {
        std::string line;
        Chip_Read_Inc_Key(chip, ".ASSEMBLY", "OPTION", i, line);
        if (line.empty())
            Chip_Read_Inc_Key(chip, ".ASSEMBLY", "OPTION_Hide", i, line);
        if (line.empty())
            continue;
        std::istringstream words(line);
        std::string name;
        words >> name;
        std::vector<std::string> values;
        // Sixteen values are the most a field of four bits can select; further words on the line
        // are ignored.
        for (std::string w; values.size() < 16 && words >> w;)
            values.push_back(w);
        if (!name.empty() && name[0] == ':') {
            // A range of fixed bits: the loop goes on after its last bit. A range that ends
            // before it starts is passed over, so a damaged line cannot send the walk back.
            if (!values.empty())
                i = std::max(i, std::atoi(values[0].c_str()));
            continue;
        }
        // The width is the smallest number of bits that can number the values: 2 values need one
        // bit, 3 need two, 5 need three and 9 need four.
        int width = 1;
        if (values.size() > 8)
            width = 4;
        else if (values.size() > 4)
            width = 3;
        else if (values.size() > 2)
            width = 2;
        const int value = Chip_Option_Field(i, (1 << width) - 1);
        // The loop adds the last step itself. A field with three values at bit 5 is read with mask
        // 3, moves the index to 6, and the walk goes on at 7.
        i += width - 1;
        text += "\n";
        text += name;
        text += "\t: ";
        // A field can hold a number past its list, such as 3 with three values; the line then
        // shows the option name alone.
        if (value >= 0 && static_cast<std::size_t>(value) < values.size())
            text += values[static_cast<std::size_t>(value)];
    }
}

int Gen_Write_Hex(std::string_view path, const std::uint8_t* bytes, std::size_t count)
{
    // The address record for the first 64 KB, written even when there are no bytes; its checksum
    // is 0x100 - (2 + 4) = 0xFA.
    std::string text = ":020000040000FA\r\n";
    for (std::size_t o = 0; o < count; o += kHexLineBytes) {
        // Offset 0 is left out because its record is already in the text. At 0x10000 the upper
        // half is 0x0001, which gives ":020000040001F9".
        if (o != 0 && (o & 0xFFFF) == 0) {
            const std::uint8_t upper[2] = {static_cast<std::uint8_t>((o >> 24) & 0xFF),
                                           static_cast<std::uint8_t>((o >> 16) & 0xFF)};
            text += hexRecord(4, 0, upper, 2);
            text += "\r\n";
        }
        std::uint8_t line[kHexLineBytes];
        const std::size_t n = std::min(kHexLineBytes, count - o);
        std::copy(bytes + o, bytes + o + n, line);
        std::fill(line + n, line + kHexLineBytes, std::uint8_t{0xFF});
        // The length is that of a full line even for the filled one: 20 bytes make two records of
        // 16, the second with 4 data bytes and 12 of 0xFF.
        text += hexRecord(0, static_cast<unsigned>(o & 0xFFFF), line, kHexLineBytes);
        text += "\r\n";
    }
    // The end-of-file record; programmers and converters refuse a file without it.
    text += hexRecord(1, 0, nullptr, 0);
    return kvx::replaceFileBytes(kvx::resolvePath(path), text) ? 1 : 0;
}

int Gen_Output_Hex(const std::string& path)
{
    std::vector<std::uint8_t> file;
    std::vector<std::uint8_t> bytes;
    const std::string hexPath = Ide_Path_Change_Ext(path, ".HEX");
    // The file bytes, the padded copy and the whole HEX text are in memory at the same time, so
    // one handler covers the reading, padding and writing steps.
    try {
        if (!readFile(path, file)) {
            question("Can't open the .KVX file !!");
            return 0;
        }
        if (hasExtension(path, ".KVX")) {
            // kvxHexBytes has already shown its message, so none is added here.
            if (!kvxHexBytes(file, bytes))
                return 0;
        } else {
            bytes.swap(file);
        }
        if (Gen_Write_Hex(hexPath, bytes.data(), bytes.size()) == 0) {
            question("Cannot open output file " + hexPath + " ...");
            return 0;
        }
    } catch (const std::bad_alloc&) {
        question("System Memory not enough !!!");
        return 0;
    }
    return 1;
}

void Gen_Output_Hex_Command()
{
    std::string path = g_ImageFileName;
    if (Ide_File_Dialog("Open .BIN / .KVX file", nullptr, nullptr, path,
                        "BIN File (*.bin;*.kvx)|*.bin;*.kvx||") != IDOK)
        return;
    Ide_Show_Wait_Cursor();
    // The result can be dropped because the failure paths of the conversion show their own
    // message.
    Gen_Output_Hex(path);
}
