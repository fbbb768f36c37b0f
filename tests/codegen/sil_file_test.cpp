// The mask-ROM description file: header, address widths, the data of each width, the closing
// line, the user's own header and the file written beside the image.
#include "codegen/sil_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/temp_folder.h"

namespace {

// An image of n words, word i = i * 0x0101 + 0x4000 (low byte i, high byte i | 0x40).
std::string image(std::size_t words)
{
    std::string bytes;
    for (std::size_t i = 0; i < words; ++i) {
        bytes += static_cast<char>(i & 0xFF);
        bytes += static_cast<char>(((i & 0xFF) | 0x40) & 0xFF);
    }
    return bytes;
}

// The data lines (each begins with "+ " and an address, after the header's ROM47L lines).
std::vector<std::string> dataLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    bool data = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("+ /D[", 0) == 0 || (data && line.empty())) {
            data = true;
            continue;
        }
        if (data && line.rfind("+ ", 0) == 0 && line.find('?') == std::string::npos)
            lines.push_back(line);
        // The inverted line of widths 6 and 8 has no line end: the first data line follows it.
    }
    return lines;
}

struct WidthCase {
    const char* name;
    int width;
    std::size_t words;
    std::size_t lines;
    const char* firstLine;
    const char* lastAddress;
    const char* closing;
};

const WidthCase kWidths[] = {
    {"Twelve", 12, 4096, 256,
     "+ 000/000 /041 /082 /0C3 /104 /145 /186 /1C7 /208 /249 /28A /2CB /30C /34D /38E /3CF",
     "+ FF0", "+ ?\?\?\?\?/3FF"},
    {"Eight", 8, 4096, 512, "+ 000/00 /40 /01 /41 /02 /42 /03 /43 /04 /44 /05 /45 /06 /46 /07 /47",
     "+ 1FF0", "+ ?\?\?\?\?/FF"},
    {"Sixteen", 16, 20, 2,
     "+ 000/4000 /4101 /4202 /4303 /4404 /4505 /4606 /4707 /4808 /4909 /4A0A /4B0B /4C0C /4D0D "
     "/4E0E /4F0F",
     "+ 010", "+ ?\?\?\?\?/FFFF"},
    {"Six", 6, 3, 1, "+ 000/00 /40 /01 /41 /02 /42", "+ 000", "+ ?\?\?\?\?/FF"},
};

class SilWidths : public ::testing::TestWithParam<WidthCase> {};

TEST_P(SilWidths, DataLinesCountValuesSixteenPerLineAndCloseByWidth)
{
    const WidthCase& c = GetParam();
    const std::string text = kvx::silFileText(image(c.words), false, c.width);
    const std::vector<std::string> lines = dataLines(text);
    ASSERT_EQ(lines.size(), c.lines);
    EXPECT_EQ(lines.front(), c.firstLine);
    EXPECT_EQ(lines.back().substr(0, std::string(c.lastAddress).size()), c.lastAddress);
    EXPECT_NE(text.find(std::string("\r\n") + c.closing + "\r\n.eom\r\n"), std::string::npos);
    EXPECT_EQ(text.rfind(".eom\r\n"), text.size() - 6);
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);   // every line ends CR LF
    EXPECT_EQ(text.rfind(".macro ROM47L\r\n", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SilWidths, ::testing::ValuesIn(kWidths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SilFile, AddressDigitsGrowWithTheImageAndAKvxHeaderIsSkipped)
{
    // 0x2001 bytes take four digits; the odd last byte is no word.
    const std::string big = kvx::silFileText(image(0x1000) + "x", false, 16);
    EXPECT_EQ(dataLines(big).front().substr(0, 7), "+ 0000/");
    // A .KVX image: 256 header bytes skipped, 20 words give a short last line of 4.
    const std::string kvx = kvx::silFileText(std::string(256, 'H') + image(20), true, 16);
    const std::vector<std::string> lines = dataLines(kvx);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "+ 010/5010 /5111 /5212 /5313");
    // A .KVX file shorter than its header has no data.
    EXPECT_TRUE(dataLines(kvx::silFileText("short", true, 16)).empty());
}

TEST(SilFile, AnotherWidthWritesTheHeaderAndEndOnlyAndAUserHeaderStandsUnchanged)
{
    const std::string text = kvx::silFileText(image(8), false, 10);
    EXPECT_EQ(text, ".macro ROM47L\r\n"
                    "+ ADR[16] ADR[15] ADR[14] ADR[13] ADR[12] ADR[11] ADR[10] ADR[9]  ADR[8]\r\n"
                    "+ ADR[7]  ADR[6]  ADR[5]  ADR[4]  ADR[3]  ADR[2]  ADR[1]  ADR[0]\r\n"
                    "ROM47L .rom\r\n"
                    "+ ADR[16] ADR[15] ADR[14] ADR[13] ADR[12] ADR[11] ADR[10] ADR[9]  ADR[8]\r\n"
                    "+ ADR[7]  ADR[6]  ADR[5]  ADR[4]  ADR[3]  ADR[2]  ADR[1]  ADR[0]\r\n"
                    ".eom\r\n");
    const std::string own = "MY HEADER\n";
    EXPECT_EQ(kvx::silFileText(image(1), false, 16, &own),
              "MY HEADER\n\r\n+ 000/4000\r\n+ ?\?\?\?\?/FFFF\r\n.eom\r\n");
}

TEST(SilFile, IsWrittenBesideTheImageWithTheProgramFoldersHeader)
{
    kvxtest::TempFolder folder{"silfile"};
    const std::string saved = kvx::programFolder();
    kvx::setProgramFolder(folder.path().string());
    const std::string bin = folder.file("prog.Bin");
    std::ofstream(bin, std::ios::binary) << image(2);
    ASSERT_TRUE(kvx::writeSilFile(bin, 16));
    std::ifstream plain(folder.file("prog.SIL"), std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(plain), {}};
    EXPECT_EQ(written, kvx::silFileText(image(2), false, 16));
    std::ofstream(folder.file("Tarvo.SIL"), std::ios::binary) << "OWN\r\n";
    ASSERT_TRUE(kvx::writeSilFile(bin, 16));
    std::ifstream headed(folder.file("prog.SIL"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(headed), {}).substr(0, 5), "OWN\r\n");
    // A missing image writes nothing.
    EXPECT_FALSE(kvx::writeSilFile(folder.file("missing.bin"), 16));
    EXPECT_FALSE(std::ifstream(folder.file("missing.SIL")).good());
    kvx::setProgramFolder(saved);
}

}  // namespace
