// Image check report: check sums, test code, suspicious-code scan and the report text of a
// finished image.
#include "link/image_check.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <vector>

#include "codegen/chip_description.h"
#include "codegen/chip_params.h"
#include "codegen/code_options.h"
#include "codegen/image_writer.h"
#include "link/image_readers.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"

namespace {

// Checks a finished image file and shows a report on it. Gen_Image_Report saves the chip settings
// and runs checkImage, which loads the data, forms the sums, looks for the test code near the end,
// decodes the option words and scans the code before it builds the text. A step that cannot go on
// shows its message and throws ReportEnd, which also skips the report. Sizes and offsets in Image
// are in bytes while the scans count 16-bit words, hence the many halvings.
constexpr std::size_t kHeaderSize = 256;
// A byte count. Data past it is still loaded and enters the EPROM sum and the ROM use, but not the
// code scan.
constexpr std::size_t kCheckedLimit = 0x20000;   // 64K words
constexpr std::size_t kMskBlock = 64;

// Models whose code must not carry the B0MOV M,#0E6h / #0E7h words: the chips of this group
// misread them.
constexpr std::array<std::string_view, 5> kWarningGroupModels = {"8E01", "8E02", "8E03", "8E04",
                                                                 "8E05"};

// The report's messages end the check at once; this carries one out of the steps.
struct ReportEnd {};

void question(const char* text)
{
    Ide_Message_Box(text, MB_OK | MB_ICONQUESTION);
}

// The throw unwinds through loadImage, which closes the file, and up to Gen_Image_Report, so no
// caller has to test for failure.
[[noreturn]] void stop(const char* text)
{
    question(text);
    throw ReportEnd{};
}

// The chip settings the image's header and option words overwrite, given back when the check
// ends so that viewing a report does not change the selected chip.
class ChipSettingsGuard {
public:
    // Takes copies of the globals at construction, so it has to exist before the first step that
    // changes them.
    ChipSettingsGuard()
        : name(g_ChipName), pgmType(g_PgmType), asmFormat(g_AsmFormat),
          optionWordMode(g_OptionWordMode), optionWords(g_CodeOptionWords)
    {
    }
    ~ChipSettingsGuard()
    {
        g_ChipName = name;
        g_PgmType = pgmType;
        g_AsmFormat = asmFormat;
        g_OptionWordMode = optionWordMode;
        g_CodeOptionWords = optionWords;
    }
    // A copy would put the settings back a second time, at the end of its own life.
    ChipSettingsGuard(const ChipSettingsGuard&) = delete;
    ChipSettingsGuard& operator=(const ChipSettingsGuard&) = delete;

private:
    std::string name;
    int pgmType;
    int asmFormat;
    int optionWordMode;
    std::uint64_t optionWords;
};

bool hasExtension(std::string_view path, std::string_view ext)
{
    return Ide_Path_Ext_In_List(path, {ext}) != 0;
}

// Text beyond 255 characters is cut off, so pieces of unknown length, such as the option text, are
// joined as strings instead. The values must fit the pattern's types as in printf.
std::string format(const char* pattern, auto... values)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

// The image being checked: data bytes (after a ".KVX" header) and the checked size.
struct Image {
    std::vector<std::uint8_t> data;
    std::size_t checked = 0;   // N
    std::size_t testStart = 0; // T
    bool hasTestCode = false;
    bool isKvx = false;
    std::string headerChip;

    // Low byte first: bytes 34 12 give 0x1234. The index is not checked and must be below words().
    unsigned word(std::size_t index) const
    {
        return data[2 * index] | (data[2 * index + 1] << 8);
    }
    std::size_t words() const { return data.size() / 2; }
    // The last word of all the data, which may lie beyond the checked part. It needs at least one
    // word, which loadImage ensures by refusing anything under 512 bytes.
    unsigned lastWord() const { return word(words() - 1); }
};

// Closes the image file however the load ends (its errors unwind).
struct FileCloser {
    std::FILE* file;
    ~FileCloser()
    {
        if (file != nullptr)
            std::fclose(file);
    }
};

// Reads the image's data; the ".KVX" header is decoded into the chip settings. Only a regular
// file is read: a folder or a FIFO in the image's place has no length.
void loadImage(const std::string& path, Image& image)
{
    std::FILE* in = kvx::openRegularFile(kvx::resolvePath(path));
    const FileCloser closer{in};
    long length = -1;
    if (in != nullptr && std::fseek(in, 0, SEEK_END) == 0) {
        length = std::ftell(in);
        std::rewind(in);
    }
    // Also catches a file that could not be opened, as length then keeps its -1. Past this point
    // the handle is not null.
    if (length < 0)
        stop("The file length unknown !!!");
    std::size_t dataLength = static_cast<std::size_t>(length);
    image.isKvx = hasExtension(path, ".KVX");
    // A shorter .KVX has no room for a header and is taken as plain data. It then fails the size
    // test below, since under 256 bytes it cannot be a multiple of 512.
    if (image.isKvx && length > 255) {
        std::uint8_t header[kHeaderSize] = {};
        if (std::fread(header, 1, kHeaderSize, in) != kHeaderSize)
            stop("The file length unknown !!!");
        Gen_Decode_Image_Header(header);
        image.headerChip = kvx::imageHeaderChipName(header);
        dataLength = static_cast<std::size_t>(length) - kHeaderSize;
    } else if (hasExtension(path, ".MSK")) {
        // Drops an incomplete block at the end: 1030 bytes become 1024 and pass the size test,
        // while 1000 become 960 and are refused.
        dataLength -= dataLength % kMskBlock;
    }
    image.checked = std::min(dataLength, kCheckedLimit);
    // The later steps rely on this. With at least 512 bytes, the test-code search, the option
    // words at the end and the words 4 to 7 stay inside the data.
    if (image.checked == 0 || image.checked % 512 != 0)
        stop("The file length unknown !!!");
    try {
        image.data.resize(dataLength);
    } catch (const std::bad_alloc&) {
        stop("System Memory not enough !!!");
    }
    if (std::fread(image.data.data(), 1, dataLength, in) != dataLength)
        stop("The file length unknown !!!");
}

// Adds all bytes loaded, without a .KVX header, and keeps 16 bits. For 512 bytes of 0xFF the total
// is 0x1FE00 and the result 0xFE00.
unsigned epromSum(const Image& image)
{
    unsigned sum = 0;
    for (std::uint8_t b : image.data)
        sum += b;
    return sum & 0xFFFF;
}

// One byte of a word as the PGM_TYPE 1 security sum takes it.
unsigned securityByte(unsigned b)
{
    // Bit 2 is flipped when bit 1 is clear, and bit 7 is set when the top two bits are 01. So 0x00
    // gives 0x04, and 0x40 gives 0xC4.
    if ((b & 0x02) == 0)
        b ^= 0x04;
    if ((b & 0xC0) == 0x40)
        b |= 0x80;
    return b & 0xFF;
}

unsigned securityWord(unsigned x)
{
    return securityByte(x & 0xFF) + securityByte(x >> 8);
}

// The security sum, or -1 when the chip's security option is not enabled in the image.
long securitySum(const Image& image)
{
    // The chip description is looked up under g_ChipName, the chip in effect, and not under a name
    // found in the test code.
    const int body = Chip_Read_Inc_Number(g_ChipName, ".ASSEMBLY", "OTP_BODY_SIZE", -1);
    if (body == -1)
        return -1;
    const int pgm = Chip_Read_Inc_Number(g_ChipName, ".ASSEMBLY", "PGM_TYPE", -1);
    unsigned w = image.lastWord();
    // For these types the option field is looked up with the two bytes exchanged, so 0x1234 is
    // tested as 0x3412.
    if (pgm < 6 && pgm != 3)
        w = ((w & 0xFF) << 8) | (w >> 8);
    const int option = Chip_Inc_Option_Lookup(g_ChipName, ".ASSEMBLY", "OPTION", "Security",
                                              "Enable");
    // The lookup packs three parts: the bit position in the low byte, the mask in the next and the
    // expected value in the upper half. 0x00010105 would ask for bit 5 to be 1.
    const unsigned position = option & 0xFF;
    const unsigned mask = (option >> 8) & 0xFF;
    const unsigned value = static_cast<unsigned>(option) >> 16;
    // The position can be as high as 255, and shifting a 32-bit value by 32 or more is undefined.
    // At 31 a 16-bit word is already shifted out to 0.
    if (((w >> std::min(position, 31u)) & mask) != value)
        return -1;
    const std::size_t n = image.checked / 2;
    unsigned sum = 0;
    if (pgm == 1) {
        // Words past the image read as 0, each adding 8; they are counted rather than walked so
        // that a large body size in the description file costs nothing.
        const std::size_t taken = body >= 2 ? static_cast<std::size_t>(body) - 1 : 0;
        // The last checked word is left out here, and the image's last word is added at the end.
        // With a body of 4096 words and an image of 2048, 2047 words are summed and 2048 missing
        // ones add 8 each.
        const std::size_t real = std::min(taken, n - 1);
        for (std::size_t i = 0; i < real; ++i)
            sum += securityWord(image.word(i));
        sum += static_cast<unsigned>(((taken - real) * securityWord(0)) & 0xFFFF);
        sum += securityWord(image.lastWord());
    } else if (pgm == 2 || pgm == 12) {
        for (std::size_t i = 0; i < n; ++i)
            sum += image.word(i) >> 8;
    } else if ((pgm >= 3 && pgm <= 11) || (pgm >= 13 && pgm <= 15)) {
        for (std::size_t i = 1; i < n; i += 2)
            sum += (image.word(i) & 0xFF) + (image.word(i) >> 8);
    }
    // The mask keeps the result between 0 and 0xFFFF, so it cannot be confused with the -1 for no
    // sum.
    return sum & 0xFFFF;
}

// Tries block sizes from 0x80 to 0x400 bytes, smallest first, and takes the first whose second
// word is 0x8000. With 0x2000 bytes checked, a hit at 0x1F82 puts the start at 0x1F80.
void findTestCode(Image& image)
{
    const std::size_t n = image.checked;
    for (std::size_t k = 0x80; k <= 0x400 && k <= n; k += 0x10) {
        const std::size_t at = n - k + 2;
        if ((image.data[at] | (image.data[at + 1] << 8)) == 0x8000) {
            image.testStart = n - k;
            image.hasTestCode = true;
            return;
        }
    }
    // Without a test block just the last checked word is set apart, so the code sums and the ROM
    // use run up to it.
    image.testStart = n - 2;
}

// The chip name the report shows.
std::string reportChipName(const Image& image)
{
    if (image.isKvx)
        return image.headerChip;
    if (!image.hasTestCode)
        return "Unknown";
    std::string name = "KV";
    // The name lies in the first 8 of the last 16 checked bytes and may end early with a zero
    // byte.
    const std::uint8_t* p = image.data.data() + image.checked - 16;
    for (int k = 0; k < 8 && p[k] != 0; ++k)
        name += static_cast<char>(p[k]);
    // Cuts at a space in the 8th to 10th character, counting from 1. "KV8E0012 X" has it in the
    // 9th and becomes "KV8E0012". A space further forward is kept.
    for (std::size_t pos = 8; pos <= 10; ++pos) {
        if (name.size() >= pos && name[pos - 1] == ' ')
            return name.substr(0, pos - 1);
    }
    return name.substr(0, std::min<std::size_t>(name.size(), 10));
}

struct ScanResult {
    bool bsetForm = false;    // 0x4ECA
    bool bsetFwd = false;     // 0x6ECA
    bool xchForm = false;     // 0x5086 with bits 11 and 13 free
    bool retiSettled = false;
    bool goodReturn = false;
    bool badReturn = false;
};

// Walks the checked words once. A warning word or a jump table over a page boundary ends the whole
// report, while the other findings are collected as flags for fwdrstText and retiText.
ScanResult scanCode(const Image& image, const std::string& chip)
{
    ScanResult r;
    const bool warningGroup = kvx::inWarningGroup(chip);
    const std::size_t n = image.checked / 2;
    const std::size_t testWord = image.testStart / 2;
    bool watching = false;
    std::size_t tableStart = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned w = image.word(i);
        // Bits 8 to 10 are masked out because they vary with the operand, so 0x33E6 is caught as
        // well as 0x30E6.
        if (warningGroup && ((w & ~0x0700u) == 0x30E6 || (w & ~0x0700u) == 0x30E7))
            stop("The Warning Code find !!!");
        if (watching) {
            if (w >= 0x8000 && w <= 0xBFFF) {
                // A table may begin on a 256-word boundary but not run across one. If it starts at
                // word 0x1FD and still goes on at 0x200, the message appears. If it starts at
                // 0x200, it passes that point.
                if (i != tableStart && (i & 0xFF) == 0) {
                    question(format("Maybe <ADD PCL, A> error at %X !!!",
                                    static_cast<unsigned>(i)).c_str());
                    throw ReportEnd{};
                }
            } else {
                watching = false;
            }
        }
        if (w == 0x13CE || w == 0x03CE) {
            watching = true;
            tableStart = i + 1;
        }
        if (w == 0x0F00 && i <= testWord) {
            // A return at word 8, or at word 9 after 0x2BC8, settles the question, and later ones
            // are no longer judged. Elsewhere the high byte of the word before decides between
            // good and bad.
            if (i == 8 || (i == 9 && image.word(8) == 0x2BC8)) {
                r.retiSettled = true;
            } else if (!r.retiSettled) {
                // Word 0 has no word before it, so 0 stands in, which counts as a bad return.
                const unsigned high = i > 0 ? image.word(i - 1) >> 8 : 0;
                if (high == 0x02 || high == 0x2C || high == 0x05 || high > 0xBF)
                    r.goodReturn = true;
                else
                    r.badReturn = true;
            }
        }
        if (w == 0x4ECA)
            r.bsetForm = true;
        if (w == 0x6ECA)
            r.bsetFwd = true;
        if ((w & ~((1u << 11) | (1u << 13))) == 0x5086)
            r.xchForm = true;
    }
    return r;
}

const char* fwdrstText(const ScanResult& r, const std::string& chip)
{
    if (r.bsetFwd)
        return "Ok";
    if (r.bsetForm)
        return "Maybe";
    // Neither reset form was found, so the watchdog option decides. The comparison uses the option
    // words of the image, which checkImage has decoded before this runs.
    const int option = Chip_Inc_Option_Lookup(chip, ".ASSEMBLY", "OPTION", "Watch_Dog", "Enable");
    if (option != 0 &&
        Chip_Option_Field(option & 0xFF, (option >> 8) & 0xFF) == (option >> 16))
        return "Fail";
    return "No";
}

const char* retiText(const ScanResult& r)
{
    // A settled return outweighs good or bad ones seen before it. After that, one bad return is
    // enough for "Ok*", or for "Fail" if the exchange form occurs too.
    if (r.retiSettled || (!r.goodReturn && !r.badReturn))
        return "No RETI";
    if (!r.badReturn)
        return "Ok";
    return r.xchForm ? "Fail" : "Ok*";
}

void checkImage(const std::string& path)
{
    // Set before loading, so that a file without a header starts from known values and a .KVX
    // header can still replace them.
    g_AsmFormat = 1;
    g_OptionWordMode = 1;
    Image image;
    loadImage(path, image);
    const unsigned eprom = epromSum(image);
    const long security = securitySum(image);

    findTestCode(image);
    const std::size_t n = image.checked;
    if (!image.hasTestCode && !image.isKvx)
        question("The code not has the TestCode !!!");
    // Has to come before the byte check sum is compared, as mode 2 moves the stored byte from n -
    // 4 to n - 0x12. A .KVX image keeps the mode it has after its header was decoded.
    if (image.hasTestCode && !image.isKvx && image.data[n - 6] != 0)
        g_OptionWordMode = 2;

    const std::size_t testWord = image.testStart / 2;
    unsigned byteSum = 0;
    std::size_t romUse = 0;
    for (std::size_t i = 0; i < testWord; ++i) {
        const unsigned w = image.word(i);
        byteSum += (w & 0xFF) + (w >> 8);
        // Words of 0 and 0xFFFF count as unused. The result is a word count, so a last used word
        // at 0x1F3 gives 0x1F4.
        if (w != 0 && w != 0xFFFF)
            romUse = i + 1;
    }
    // Runs when the data goes beyond the checked part. The very last word is left out, as it is
    // the one reported as the code option.
    for (std::size_t i = n / 2; i + 1 < image.words(); ++i) {
        if (image.word(i) != 0)
            romUse = std::max(romUse, i + 1);
    }
    unsigned testSum = 0;
    for (std::size_t i = testWord; i < n / 2; ++i)
        testSum += image.word(i);
    for (std::size_t i = 4; i <= 7; ++i)
        testSum += image.word(i);
    if (image.hasTestCode) {
        const std::size_t stored = g_OptionWordMode == 2 ? n - 0x12 : n - 4;
        // The block is expected to bring its own sum to zero in 16 bits: if the other words add up
        // to 0x1234, a word of 0xEDCC balances them. Either mismatch shows a message and the
        // report still follows.
        if ((testSum & 0xFFFF) != 0)
            question("The TestCode Check-Sum error !!!");
        else if ((byteSum & 0xFF) != image.data[stored])
            question("The TestCode Byte Check-Sum error !!!");
    }

    // Takes the last 8 bytes of all the data. It must precede Gen_Option_Text and fwdrstText,
    // which describe the options of this image.
    Gen_Decode_Option_Words(image.data.data() + image.data.size() - 8);
    const std::string chip = reportChipName(image);
    const ScanResult scan = scanCode(image, chip);

    std::string options;
    Gen_Option_Text(chip, options);
    const unsigned testVersion =
        image.hasTestCode && !image.isKvx ? image.data[image.testStart + 4] : 0;
    const std::string block =
        format("\nB0BSET FWDRST   : %s\nB0XCH/POP +RETI : %s\n\nCode Option     : %04X\n"
               "EPROM Sum       : %04X\nROM Use         : %06X",
               fwdrstText(scan, chip), retiText(scan), image.lastWord(), eprom,
               static_cast<unsigned>(romUse));
    std::string report = "\nCPU is          : " + chip + "\n" + options + "\n" + block +
                         format("\nTest Ver.       : %04X : %s", testVersion,
                                image.hasTestCode ? "Ok" : "No Test Code");
    if (security >= 0)
        report += format("\nSecurity Sum       : %04X", static_cast<unsigned>(security));
    Ide_Message_Box(report, MB_OK | MB_ICONINFORMATION);
}

}  // namespace

namespace kvx {

bool inWarningGroup(std::string_view chipName)
{
    if (chipName.size() < 7)
        return false;
    // Compares the 4th to 7th characters, so "KVX8E03A" is looked up as "8E03". The length test
    // above keeps these four characters within the name.
    const std::string_view model = chipName.substr(3, 4);
    return std::find(kWarningGroupModels.begin(), kWarningGroupModels.end(), model) !=
           kWarningGroupModels.end();
}

}  // namespace kvx

void Gen_Image_Report(const std::string& path)
{
    // Stands outside the try block, so the settings are put back after a full report, after a
    // stopped one and when another exception passes through.
    const ChipSettingsGuard restore;
    try {
        checkImage(path);
    } catch (const ReportEnd&) {
        // The message that ended the check has been shown.
    }
}

void Gen_Image_Report_Command()
{
    // The dialog starts from a copy of the current image's name, so choosing another file for the
    // report leaves g_ImageFileName as it is.
    std::string path = g_ImageFileName;
    if (Ide_File_Dialog("Open .BIN / .MSK / .KVX file", nullptr, nullptr, path,
                        "BIN File (*.bin;*.msk;*.kvx)|*.bin;*.msk;*.kvx||") != IDOK)
        return;
    Gen_Image_Report(path);
}
