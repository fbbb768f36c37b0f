// LCD pattern files (.LCD): loaded as the simulated LCD loads them (a picture pattern tried
// quietly, then a dot pattern), and as the editor loads either kind; a pattern that loads is
// saved again and must read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/harness.h"
#include "sim/lcd_pattern.h"

namespace {

template <class Pattern, class Load, class Save>
void roundTrip(const std::string& folder, const Pattern& pattern, Load load, Save save)
{
    Pattern copy = pattern;
    const std::string path = folder + "AGAIN.LCD";
    if (!save(path, copy))
        std::abort();
    Pattern back;
    if (!load(path, back, kvx::LcdLoadReport::Report) || !(back == pattern))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvxfuzz::resetEngines();
    kvx::resetLcdPatterns();
    const std::string folder = kvxfuzz::freshWorkFolder();
    const std::string path = kvxfuzz::writeFile(folder + "MAIN.LCD", kvxfuzz::bytesOf(data, size));
    const LCD_INFO dotsBefore = g_LcdInfo;
    switch (kvx::loadLcdPatternFile(path)) {
    case kvx::LcdPatternKind::Picture:
        roundTrip(folder, g_BmpInfo, kvx::loadLcdPicture, kvx::saveLcdPicture);
        break;
    case kvx::LcdPatternKind::Dots:
        roundTrip(folder, g_LcdInfo, kvx::loadLcdDots, kvx::saveLcdDots);
        break;
    case kvx::LcdPatternKind::None:
        // A file that loads as neither kind changes nothing.
        if (!(g_LcdInfo == dotsBefore))
            std::abort();
        break;
    }
    LCD_INFO dots;
    if (kvx::loadLcdDots(path, dots, kvx::LcdLoadReport::Report))
        roundTrip(folder, dots, kvx::loadLcdDots, kvx::saveLcdDots);
    kvx::resetLcdPatterns();
    return 0;
}
