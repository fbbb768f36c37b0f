// Chip selection from the chip database: turns a CHIP_INFO record into the chip parameters.
#include <cstdint>

#include "asm/diagnostics.h"
#include "codegen/chip_database.h"
#include "codegen/chip_option_dialogs.h"
#include "codegen/chip_params.h"
#include "platform/paths.h"
#include "services/shell_services.h"

namespace {

using kvx::beginsWithNoCase;

int asFlag(std::int32_t value)
{
    return value != 0 ? 1 : 0;
}

// The sizes the record gives, in the units of the chip parameters, after the words kept back
// for the test pattern or the last ROM word. Worked out in 64 bits so that a record with
// nonsense sizes is caught by the bounds check instead of wrapping.
struct RecordSizes {
    std::int64_t romWords;
    std::int64_t codeWords;
    std::int64_t promStart;
    std::int64_t testStart;
    std::int64_t ramEnd;   // the first data address past the RAM, as the CHIP statement forms it
};

RecordSizes recordSizes(const CHIP_INFO& chip)
{
    RecordSizes s;
    s.promStart = std::int64_t{chip.promSize} * 1024;
    s.romWords = std::int64_t{chip.vromSize} * 1024 + s.promStart;
    s.codeWords = std::int64_t{chip.codeSize} * 1024;
    s.ramEnd = kvx::usableRamOf(chip.ramSize);
    if (chip.testFile.empty()) {
        if (beginsWithNoCase(chip.chipName, "KVXR")) {
            s.romWords -= 1;
            if (s.promStart == s.codeWords) s.codeWords -= 1;
        }
        s.testStart = s.promStart;
    } else {
        s.romWords -= 1;
        if (s.promStart == s.codeWords) {
            s.codeWords -= s.promStart <= 4096 ? 384 : 512;
            s.testStart = s.codeWords;
        } else {
            s.testStart = s.promStart - 512;
        }
    }
    return s;
}

std::string sizeProblem(const RecordSizes& s, std::int32_t lcdSize)
{
    std::string problem = kvx::chipSizeProblem(s.romWords, s.codeWords, s.ramEnd, lcdSize);
    if (!problem.empty()) return problem;
    if (s.promStart < 0 || s.promStart > kvx::kChipRomLimit)
        return "The PROM of this chip does not start inside the program memory !!!";
    if (s.testStart < 0) return "The test pattern of this chip does not start inside its ROM !!!";
    return {};
}

void applyFeatures(const CHIP_INFO& chip)
{
    g_FeatRtc = asFlag(chip.intRtc);
    g_FeatT0 = asFlag(chip.intT0);
    g_FeatTc1 = asFlag(chip.intTc1);
    g_FeatTc0 = asFlag(chip.intTc0);
    g_FeatP00 = asFlag(chip.intP00);
    g_FeatP01 = asFlag(chip.intP01);
    g_FeatP02 = asFlag(chip.intP02);
    g_FeatSio = asFlag(chip.intSio);
    g_FeatDa = asFlag(chip.da);
    g_FeatDtmf = asFlag(chip.dtmf);
    g_FeatLcd = asFlag(chip.lcd);
    g_FeatDualClock = asFlag(chip.dualClock);
    g_FeatTc1r = asFlag(chip.tc1r);
    g_FeatTc1Out = asFlag(chip.tc1Out);
    g_FeatPwm0 = asFlag(chip.pwm0);
    g_FeatPwm1 = asFlag(chip.pwm1);
    g_FeatBuzz = asFlag(chip.buzz);
    g_FeatFsk = asFlag(chip.fsk);
    g_FeatP1w = asFlag(chip.p1w);
    g_FeatAd10 = asFlag(chip.ad10);
    g_FeatAd12 = asFlag(chip.ad12);
    g_FeatAmp = asFlag(chip.amp);
    g_FeatAd = asFlag(chip.ad8 | chip.ad10 | chip.ad12);
    // The same capabilities a description file switches on with its COMMAND words.
    g_ChipCaps.PUSH = asFlag(chip.tc1r);
    g_ChipCaps.MUL = asFlag(chip.mul);
}

// E.V. class, OSCM layout and the B0MOV restriction; returns the option dialog template.
int applyEvChip(const CHIP_INFO& chip)
{
    const kvx::EvChipInfo ev = kvx::evChipInfo(chip.evChipName);
    g_EvChipClass = ev.evClass;
    const int cpuMode = ev.cpuModeLayout ? 1 : 0;
    g_OscmWdRate2 = 1 - cpuMode;
    g_OscmCpuMode = cpuMode;
    g_OscmCpuMode1 = cpuMode;
    g_OscmWdRate1 = cpuMode;
    g_ChipCaps.B0MOV_MI_LIMIT = ev.b0movLimit ? 1 : 0;
    if (ev.evClass == 3) g_FlagStopHx = 0;
    return ev.dialogTemplate;
}

}  // namespace

int Chip_Select(std::string_view name)
{
    const CHIP_INFO* chip = g_ChipList.FindByName(name);
    if (chip == nullptr) return 0;

    // The ROM image, the per-address records and the data memory have fixed sizes: a chip
    // that asks for more is refused before anything is set up for it.
    const RecordSizes sizes = recordSizes(*chip);
    const std::string problem = sizeProblem(sizes, chip->lcdSize);
    if (!problem.empty()) {
        Asm_Fatal_Text(("Chip " + chip->chipName + ": " + problem).c_str());
        return 0;
    }

    g_ChipName = chip->chipName;
    g_ChipTestText = chip->testFile;
    g_ChipRecord.romSize = static_cast<std::uint32_t>(sizes.romWords);
    g_ChipRecord.codeSize = static_cast<std::uint32_t>(sizes.codeWords);
    g_ChipRecord.ramSize = static_cast<std::uint32_t>(chip->ramSize);
    g_ChipRecord.coreFamily = kCoreFamilyBase;
    g_PromStart = static_cast<int>(sizes.promStart);
    g_TestStart = static_cast<int>(sizes.testStart);
    const bool kvx8x = beginsWithNoCase(chip->chipName, "KVX8X");

    g_UserRomSize = static_cast<int>(g_ChipRecord.codeSize);
    g_RamSize = chip->ramSize;
    g_LcdSize = chip->lcdSize;
    g_LcdBits = chip->lcdBits;
    for (int i = 0; i < 8; ++i) g_PortPins[i] = chip->portPins[i];

    applyFeatures(*chip);

    g_CoreIsWide = asFlag(chip->wideCore);
    g_CoreNotWide = 1 - g_CoreIsWide;
    g_FlagHxWakeup = g_CoreNotWide;
    g_FlagStopHx = 1;

    const int dialogTemplate = applyEvChip(*chip);

    g_FlagStopLx = ((g_FeatDualClock && !g_OscmCpuMode) || kvx8x) ? 1 : 0;
    g_FlagAdrReg = (kvx8x || g_FeatAd || chip->amp) ? 1 : 0;
    g_Lcd16Bit = g_LcdBits == 16 ? 1 : 0;
    g_LcdLevelBits = (g_Lcd16Bit && g_PortPins[6] != 0) ? 1 : 0;

    if (!g_InteractiveChipSelect) return 1;
    if (g_WriteOutputs) {
        if (dialogTemplate != 0) Chip_Run_Chip_Option_Dialog(dialogTemplate, 1);
        return 1;
    }
    Chip_Run_Sim_Option_Dialog();
    return 1;
}
