// Option dialogs of the database chips: the option bits and the runs of the installed windows.
#include "codegen/chip_option_dialogs.h"

#include "codegen/code_options.h"

// Unpacks the option bits into radio pairs for a template, lets the installed window edit them and
// packs the choices back. Both dialog runs share these bits, and an end code other than OK leaves
// them untouched. The per-family run also hands its result to the code-option words.
std::uint32_t g_EvOptionBits = 0x09;

namespace {

constexpr int kOk = 1;
constexpr int kCancel = 2;

kvx::ChipOptionWindow g_Window = nullptr;

int bit(std::uint32_t bits, int n)
{
    return static_cast<int>((bits >> n) & 1);
}

// A pair the template lacks holds -1, so its bit stays 0 just as for choice 0.
void put(std::uint32_t& bits, int n, int value)
{
    if (value > 0)
        bits |= 1u << n;
}

}  // namespace

namespace kvx {

ChipOptionPairs chipOptionPairs(int templateId, std::uint32_t bits)
{
    ChipOptionPairs pairs;
    if (templateId == kSimOptionTemplate) {
        pairs.watchdog = bit(bits, 0);
        return pairs;
    }
    pairs.highClock = bit(bits, 5);
    pairs.watchdog = bit(bits, 0);
    if (templateId == kChipOptionTemplate1490)
        pairs.lowClock = bit(bits, 4);
    if (templateId == kChipOptionTemplate1491 || templateId == kChipOptionTemplate1493)
        pairs.otp = bit(bits, 3);
    if (templateId == kChipOptionTemplate1491)
        pairs.speed = bit(bits, 7);
    return pairs;
}

void installChipOptionWindow(ChipOptionWindow window)
{
    g_Window = window;
}

void resetChipOptionBits()
{
    g_EvOptionBits = 0x09;
}

}  // namespace kvx

int Chip_Run_Chip_Option_Dialog(int templateId, int /*editable*/)
{
    kvx::ChipOptionPairs pairs = kvx::chipOptionPairs(templateId, g_EvOptionBits);
    const int endCode = g_Window != nullptr ? g_Window(templateId, pairs) : kCancel;
    if (endCode != kOk)
        return endCode;
    // Packing starts from zero, so bits of absent pairs become 0: template 1492 with both choices
    // at 1 gives 0x21, whatever bit 3 was before.
    std::uint32_t bits = 0;
    put(bits, 5, pairs.highClock);
    put(bits, 4, pairs.lowClock);
    put(bits, 0, pairs.watchdog);
    put(bits, 3, pairs.otp);
    put(bits, 7, pairs.speed);
    g_EvOptionBits = bits;
    g_CodeOptionWords = bits;
    return kOk;
}

int Chip_Run_Sim_Option_Dialog()
{
    kvx::ChipOptionPairs pairs = kvx::chipOptionPairs(kSimOptionTemplate, g_EvOptionBits);
    const int endCode = g_Window != nullptr ? g_Window(kSimOptionTemplate, pairs) : kCancel;
    // Bit 0 alone is rewritten: 0x29 with choice 0 becomes 0x28.
    if (endCode == kOk)
        g_EvOptionBits = (g_EvOptionBits & ~1u) | (pairs.watchdog > 0 ? 1u : 0u);
    return endCode;
}
