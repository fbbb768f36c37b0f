// Monochrome bitmaps (.BMP) imported as the base picture of a picture pattern; a picture that
// imports is saved as a .LCD file and must read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/harness.h"
#include "sim/lcd_bitmap.h"
#include "sim/lcd_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvxfuzz::resetEngines();
    kvx::resetLcdPatterns();
    const std::string folder = kvxfuzz::freshWorkFolder();
    const std::string path = kvxfuzz::writeFile(folder + "MAIN.BMP", kvxfuzz::bytesOf(data, size));
    BMP_INFO picture;
    if (kvx::importLcdBitmap(path, picture)) {
        // Every row of the picture lies in its bits.
        if (picture.basePicture.size() <
            static_cast<std::size_t>(Lcd_Picture_Row_Bytes(picture.X)) * picture.Y)
            std::abort();
        const std::string saved = folder + "MAIN.LCD";
        if (!kvx::saveLcdPicture(saved, picture))
            std::abort();
        BMP_INFO back;
        if (!kvx::loadLcdPicture(saved, back, kvx::LcdLoadReport::Report) || !(back == picture))
            std::abort();
        // A picture pattern is what the simulated LCD finds first.
        if (kvx::loadLcdPatternFile(saved) != kvx::LcdPatternKind::Picture)
            std::abort();
    }
    kvx::resetLcdPatterns();
    return 0;
}
