// "Output HEX" files read by an independent converter: the HEX file of an image is accepted as
// Intel HEX and converts back to the image's bytes (filled with 0xFF up to the last full line).
#include "link/image_readers.h"

#include "platform/process.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "support/files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct HexCase {
    const char* name;
    std::size_t size;   // bytes of the .BIN image
};

// A small image, one that crosses two 64 KB boundaries, and one that ends inside a line.
constexpr HexCase kHexCases[] = {
    {"TwoKilobytes", 2048},
    {"BeyondTwoSegments", 0x20000 + 0x40},
    {"ShortLastLine", 0x1009},
};

class HexSrecordTest : public testing::TestWithParam<HexCase> {
protected:
    void SetUp() override
    {
        Ide_Reset_Services();
        IDE_SERVICES services;
        services.messageBox = [this](std::string_view, std::string_view text, unsigned) {
            shown_.emplace_back(text);
            return 1;
        };
        Ide_Install_Services(services);
    }
    void TearDown() override
    {
        Ide_Reset_Services();
    }
    std::string path(const char* name) const { return root_ + "/" + name; }

    kvxtest::TempFolder temp_{"hexsrec"};
    std::string root_ = temp_.path().string();
    std::vector<std::string> shown_;
};

TEST_P(HexSrecordTest, ConverterReadsTheImageBack)
{
    const HexCase& c = GetParam();
    std::vector<std::uint8_t> image(c.size);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8) + (i >> 16) * 5);
    {
        std::ofstream out(path("IMG.BIN"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
    }
    ASSERT_EQ(Gen_Output_Hex(path("IMG.BIN")), 1);
    EXPECT_TRUE(shown_.empty());

    kvx::ProcessOptions quiet;
    quiet.stdoutPath = path("info.txt");
    quiet.stderrPath = "=stdout";
    ASSERT_EQ(kvx::runProgram({"srec_info", path("IMG.HEX"), "-intel"}, quiet), 0)
        << kvxtest::slurp(path("info.txt"));
    ASSERT_EQ(kvx::runProgram({"srec_cat", path("IMG.HEX"), "-intel", "-o", path("BACK.BIN"),
                               "-binary"},
                              quiet),
              0)
        << kvxtest::slurp(path("info.txt"));

    const std::string back = kvxtest::slurp(path("BACK.BIN"));
    const std::size_t full = (c.size + 15) / 16 * 16;
    ASSERT_EQ(back.size(), full);
    EXPECT_EQ(back.substr(0, c.size), std::string(image.begin(), image.end()));
    EXPECT_EQ(back.substr(c.size), std::string(full - c.size, '\xFF'));
}

INSTANTIATE_TEST_SUITE_P(Images, HexSrecordTest, testing::ValuesIn(kHexCases),
                         [](const testing::TestParamInfo<HexCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
