// System register and bit names of the database chips: the static table, the enabling rule,
// the keyword-hash installation and the address maps the debugger reads.
#include "codegen/register_names.h"

#include <deque>
#include <string>

#include "asm/keywords.h"
#include "codegen/chip_params.h"

// Builds one table of register and bit rows and, for the current chip, enters the enabled rows
// into the keyword hash and two address maps. Chip_Build_Register_Names must run first; it fills
// the table once, and each row keeps a pointer to the parameter that enables it.
// Chip_Enable_Register_Names then tests those parameters as they stand at that moment, so a change
// of chip needs another enabling run but no new table. A bit row belongs to the nearest register
// row before it, which makes the order of the builder calls part of the data.
KEYWORD_ENTRY* g_RegNameTable = nullptr;
// Indexed by address - 0x80, so it covers 0x80 to 0xFF; null where no enabled register was found.
const KEYWORD_ENTRY* g_RegByAddress[128] = {};
// Indexed by (address - 0x80) + 128 * bit: FC, bit 2 of PFLAG at 0x86, is at 6 + 256 = 262.
const KEYWORD_ENTRY* g_BitByAddress[8 * 128] = {};

namespace {

constexpr int kKindRegister = kvx::kKindValue;   // 66
constexpr int kKindRegBit = kvx::kKindBit;       // 80

// Names made by the port families (FP30M, P2UR, ...) live here for the whole process; a deque
// never moves what it already holds.
std::deque<std::string>& madeNames()
{
    static std::deque<std::string> names;
    return names;
}

const char* keep(const std::string& name)
{
    madeNames().push_back(name);
    return madeNames().back().c_str();
}

// The chip parameters are plain ints; a row refers to one through its unsigned source word.
const std::uint32_t* param(const int& p)
{
    return reinterpret_cast<const std::uint32_t*>(&p);
}

// Builder of the table rows in order: a register row, then the bit rows that belong to it.
class TableBuilder {
public:
    void reg(const char* name, int address, const std::uint32_t* enable = nullptr)
    {
        KEYWORD_ENTRY* row = kvx::newKeywordRow();
        row->kind = kKindRegister;
        row->name = name;
        row->value = static_cast<std::uint32_t>(address);
        row->source = enable;
        // Remembered for the bit rows that follow; a bit() call before any reg() would get address
        // 0.
        m_address = address;
        note(row);
    }
    // Packs address, bit number and enabling mask into one word: FPAGE1, bit 5 of 0x86 with mask
    // 0x20, becomes 0x20050086. A mask of 0 means that any nonzero parameter enables the row.
    void bit(const char* name, int b, const std::uint32_t* enable = nullptr, int mask = 0)
    {
        KEYWORD_ENTRY* row = kvx::newKeywordRow();
        row->kind = kKindRegBit;
        row->name = name;
        row->value = static_cast<std::uint32_t>(m_address) |
                     (static_cast<std::uint32_t>(b) << 16) |
                     (static_cast<std::uint32_t>(mask & 0xFF) << 24);
        row->source = enable;
        note(row);
    }
    // Bits 0 to 7 named prefix + b + suffix, each on the bit's own pin of the port.
    void portBits(const std::string& prefix, const char* suffix, int port)
    {
        // With a pin mask of 0x0F only the names for bits 0 to 3 are enabled later; all eight rows
        // are still made, since the table serves every parameter setting.
        for (int b = 0; b < 8; ++b) {
            bit(keep(prefix + std::to_string(b) + suffix), b, param(g_PortPinMasks[port]),
                1 << b);
        }
    }
    // Bits named prefix + 0 to prefix + (count - 1) with no condition.
    void plainBits(const char* prefix, int count, const std::uint32_t* enable = nullptr)
    {
        for (int b = 0; b < count; ++b) {
            bit(keep(prefix + std::to_string(b)), b, enable);
        }
    }
    // Closes the table with a header row, the kind on which the walks over the rows stop. Without
    // it they would run past the last row.
    void end()
    {
        KEYWORD_ENTRY* row = Gen_Keyword_Table_Header(-1, -1, "-1", nullptr);
        row->value = 0xFFFFFFFFu;
        note(row);
    }
    int rows() const { return m_rows; }

private:
    void note(KEYWORD_ENTRY* row)
    {
        // Only the first row is recorded. The others are reached by stepping the pointer, so the
        // rows must be adjacent and no other keyword row may be taken while the table is being
        // built.
        if (g_RegNameTable == nullptr) g_RegNameTable = row;
        ++m_rows;
    }
    int m_address = 0;
    int m_rows = 0;
};

void buildCoreRegisters(TableBuilder& t)
{
    const char* const first[] = {"L", "H", "R", "Z", "Y", "X"};
    for (int i = 0; i < 6; ++i) t.reg(first[i], 0x80 + i);
    t.reg("PFLAG", 0x86);
    t.bit("FZ", 0);
    t.bit("FDC", 1);
    t.bit("FC", 2);
    // g_RomPageBits is tested at the register's own bit positions: FPAGE0 is bit 4 and needs 0x10
    // in the parameter, FPAGE3 is bit 7 and needs 0x80.
    for (int b = 4; b < 8; ++b) {
        t.bit(keep("FPAGE" + std::to_string(b - 4)), b, param(g_RomPageBits), 1 << b);
    }
    t.reg("RBANK", 0x87);
    for (int b = 0; b < 4; ++b) {
        t.bit(keep("FRBNKS" + std::to_string(b)), b, param(g_RamBankMask), 1 << b);
    }
}

void buildWideRegisters(TableBuilder& t)
{
    const auto* wide = param(g_CoreIsWide);
    const char* const block[] = {"ZS", "YS", "XS", "RATE", "Z1", "Y1", "X1", "BITSEL",
                                 "TONE1", "TONE2", "ENV1", "ENV2", "ZM", "YM", "XM"};
    // The position in the list gives the address, from ZS at 0x88 to XM at 0x96, so inserting a
    // name moves all those after it.
    for (int i = 0; i < 15; ++i) t.reg(block[i], 0x88 + i, wide);
    t.reg("PLAYF", 0x97, wide);
    // Bits without a condition of their own still depend on their register, because a disabled
    // register drops its bits when names are installed and gives mask 0 in the built-in mask
    // table.
    t.bit("FPLAY", 0);
    t.bit("FBUZ", 1);
    t.reg("SCNT", 0x98, wide);
    t.reg("PDH", 0x9B, wide);
    t.reg("PDL", 0x9C, wide);
    t.reg("MUA", 0x9D, wide);
    t.reg("MUB", 0x9E, wide);
    t.reg("SSH", 0xA0, wide);
    t.reg("SSL", 0xA1, wide);
    t.reg("SSC", 0xA2, wide);
    t.reg("SSD", 0xA3, wide);
    t.reg("REV", 0xA7, wide);
    t.reg("P07MOD", 0xC3, wide);
    t.reg("XTAL", 0xC7, wide);
    t.bit("FRC", 0);
    t.bit("FX05S", 1);
    t.reg("PCHH", 0xCD, wide);
    t.reg("DP2X", 0xE5, wide);
}

void buildPeripheralRegisters(TableBuilder& t)
{
    t.reg("DAM", 0xB0, param(g_FeatDa));
    t.plainBits("FDAB", 7);
    // FDAENB has two rows, bit 7 of DAM here and bit 1 of DACT below, told apart by their
    // parameters; if both were enabled, both would be inserted under the one name.
    t.bit("FDAENB", 7, param(g_CoreNotWide));
    t.reg("DACT", 0xB1, param(g_CoreIsWide));
    t.bit("FDASEL", 0);
    t.bit("FDAENB", 1);
    t.reg("ADM", 0xB1, param(g_FeatAd));
    t.bit("FCHS0", 0);
    t.bit("FCHS1", 1);
    // The bit of FCHS2 is not settled by the hardware notes; it names bit 0 with no condition,
    // so the debugger names ADM bit 0 FCHS2.
    t.bit("FCHS2", 0);
    t.bit("FCHS3", 3, param(g_FeatAd10));
    t.bit("FGCHS", 4, param(g_FeatAd12));
    t.bit("FEOC", 5);
    t.bit("FADS", 6);
    t.bit("FADENB", 7);
    t.reg("ADB", 0xB2, param(g_FeatAd));
    t.reg("ADR", 0xB3, param(g_FlagAdrReg));
    // Bits 4 and 5 of ADR carry two sets of names, one chosen by g_FeatAd10 and the other by
    // g_FeatAd12.
    t.bit("FADR0", 4, param(g_FeatAd10));
    t.bit("FADR1", 5, param(g_FeatAd10));
    t.bit("FTADC", 4, param(g_FeatAd12));
    t.bit("FADLEN", 5, param(g_FeatAd12));
    t.bit("FADCKS", 6, param(g_FeatAd));
    t.bit("FAMPWR", 7, param(g_FeatAmp));
    t.reg("SIOM", 0xB4, param(g_FeatSio));
    t.bit("FTXRX", 0);
    t.bit("FSEDGE", 1);
    t.bit("FSCKMD", 2);
    t.bit("FSRATE0", 4);
    t.bit("FSRATE1", 5);
    t.bit("FSTART", 6);
    t.bit("FSENB", 7);
    t.reg("SIOR", 0xB5, param(g_FeatSio));
    t.reg("SIOB", 0xB6, param(g_FeatSio));
    t.reg("FSKR", 0xB7, param(g_FeatFsk));
    t.bit("FFSKD", 0);
    t.bit("FRDO", 2);
    t.bit("FFSKIRQ", 3);
    t.bit("FFSKIEN", 6);
    t.bit("FFSKPWR", 7);
    t.reg("BUZZM", 0xB8, param(g_FeatBuzz));
    t.bit("FBUZENB", 7);
    t.reg("BUZZR", 0xB9, param(g_FeatBuzz));
}

void buildPortModeRegisters(TableBuilder& t)
{
    t.reg("P0M", 0xC0, param(g_CoreIsWide));
    t.portBits("FP0", "M", 0);
    t.reg("P1W", 0xC0, param(g_FeatP1w));
    t.portBits("FP1", "W", 1);
    for (int n = 1; n <= 7; ++n) {
        // The register row has no mask, so one pin in the port's mask is enough to enable it,
        // while each bit row needs its own pin.
        t.reg(keep("P" + std::to_string(n) + "M"), 0xC0 + n, param(g_PortPinMasks[n]));
        t.portBits("FP" + std::to_string(n), "M", n);
    }
}

void buildInterruptRegisters(TableBuilder& t)
{
    // The two arrays run in parallel and the index is also the bit number in both registers: index
    // 3 gives FSIOIRQ in 0xC8 and FSIOIEN in 0xC9, both enabled by g_FeatSio.
    const char* const sources[] = {"P00", "P01", "P02", "SIO", "T0", "TC0", "TC1", "TW"};
    const int* const enable[] = {&g_FeatP00, &g_FeatP01, &g_FeatP02, &g_FeatSio,
                                 &g_FeatT0,  &g_FeatTc0, &g_FeatTc1, &g_FeatRtc};
    t.reg("INTRQ", 0xC8);
    for (int b = 0; b < 8; ++b) {
        t.bit(keep(std::string("F") + sources[b] + "IRQ"), b, param(*enable[b]));
    }
    t.reg("INTEN", 0xC9);
    for (int b = 0; b < 8; ++b) {
        t.bit(keep(std::string("F") + sources[b] + "IEN"), b, param(*enable[b]));
    }
}

void buildClockAndLcdRegisters(TableBuilder& t)
{
    // Several OSCM bits have alternative names under different parameters, such as FSTPLX and
    // FCPUM0 on bit 3. If both are enabled, both names are inserted, but the bit map keeps the
    // later row.
    t.reg("OSCM", 0xCA);
    t.bit("FHXWUP", 0, param(g_FlagHxWakeup));
    t.bit("FSTPWD", 0, param(g_CoreIsWide));
    t.bit("FSTPHX", 1, param(g_FlagStopHx));
    t.bit("FCLKMD", 2, param(g_FeatDualClock));
    t.bit("FSTPLX", 3, param(g_FlagStopLx));
    t.bit("FWDRATE0", 4, param(g_OscmWdRate2));
    t.bit("FWDRATE1", 5, param(g_OscmWdRate2));
    t.bit("FCPUM0", 3, param(g_OscmCpuMode));
    t.bit("FCPUM1", 4, param(g_OscmCpuMode1));
    t.bit("FWDRATE", 5, param(g_OscmWdRate1));
    t.bit("FWDRST", 6);
    t.bit("FWTCKS", 7, param(g_FeatDualClock));
    t.reg("LCDM", 0xCB, param(g_FeatLcd));
    t.bit("FP6LSEG", 0, param(g_PortPinMasks[6]));
    t.bit("FP6HSEG", 1, param(g_PortPinMasks[6]));
    t.bit("FRATE", 2, param(g_CoreIsWide));
    t.bit("FF12864", 2, param(g_Lcd16Bit));
    t.bit("FLENB", 3);
    t.bit("FDUTY", 4, param(g_Lcd16Bit));
    t.bit("FBLANK", 5, param(g_CoreNotWide));
    t.bit("FLCDL0", 6, param(g_LcdLevelBits));
    t.bit("FLCDL1", 7, param(g_LcdLevelBits));
    t.reg("DTMFR", 0xCC, param(g_FeatDtmf));
    t.plainBits("FMFA", 4);
    t.bit("FMFENB", 7);
    t.reg("TC0R", 0xCD, param(g_FeatPwm0));
    t.reg("PCL", 0xCE);
    t.reg("PCH", 0xCF);
}

void buildPortAndTimerRegisters(TableBuilder& t)
{
    for (int n = 0; n <= 7; ++n) {
        t.reg(keep("P" + std::to_string(n)), 0xD0 + n, param(g_PortPinMasks[n]));
        t.portBits("FP" + std::to_string(n), "", n);
    }
    t.reg("T0M", 0xD8, param(g_FeatT0));
    for (int b = 4; b < 7; ++b) t.bit(keep("FT0RATE" + std::to_string(b - 4)), b);
    t.bit("FT0ENB", 7);
    t.reg("T0C", 0xD9, param(g_FeatT0));
    t.reg("TC0M", 0xDA, param(g_FeatTc0));
    t.bit("FPWM0OUT", 0);
    t.bit("FTC0OUT", 1, param(g_FeatPwm0));
    t.bit("FALOAD0", 2, param(g_FeatPwm0));
    t.bit("FTC0CKS", 3);
    for (int b = 4; b < 7; ++b) t.bit(keep("FTC0RATE" + std::to_string(b - 4)), b);
    t.bit("FTC0ENB", 7);
    t.reg("TC0C", 0xDB, param(g_FeatTc0));
    t.reg("TC1M", 0xDC, param(g_FeatTc1));
    t.bit("FPWM1OUT", 0, param(g_FeatPwm1));
    t.bit("FTC1OUT", 1, param(g_FeatTc1Out));
    t.bit("FALOAD1", 2, param(g_FeatPwm1));
    t.bit("FALOAD", 2, param(g_FeatTc1r));
    t.bit("FTC1CKS", 3);
    for (int b = 4; b < 7; ++b) t.bit(keep("FTC1RATE" + std::to_string(b - 4)), b);
    t.bit("FTC1ENB", 7);
    t.reg("TC1C", 0xDD, param(g_FeatTc1));
    t.reg("TC1R", 0xDE, param(g_FeatTc1r));
    t.reg("STKP", 0xDF);
    t.plainBits("FSTKPB", 4);
    t.bit("FGIE", 7);
    // Stops at port 5, address 0xE5, because 0xE6 and 0xE7 belong to the DP0X and DP1X rows below.
    for (int n = 0; n <= 5; ++n) {
        t.reg(keep("P" + std::to_string(n) + "UR"), 0xE0 + n, param(g_PortPinMasks[n]));
        t.portBits("FP" + std::to_string(n), "R", n);
    }
    t.reg("DP0X", 0xE6);
    t.plainBits("FDP0X", 8);
    t.reg("DP1X", 0xE7);
    t.plainBits("FDP1X", 8);
    // A second name for the address of DP0X. Both rows are unconditional, so the register map ends
    // up with @HL, while the FDP0X entries of the bit map stay, as this row has no bits.
    t.reg("@HL", 0xE6);
    t.reg("@YZ", 0xE7);
}

}  // namespace

// A row without a parameter is always enabled. A bit row with a mask tests just those parameter
// bits: mask 0x20 passes for 0x30 and fails for 0x10. Register rows ignore the top byte and accept
// any nonzero parameter.
bool Chip_Register_Row_Enabled(const KEYWORD_ENTRY& row)
{
    if (row.source == nullptr) return true;
    std::uint32_t mask = row.kind == kKindRegBit ? (row.value >> 24) & 0xFF : 0;
    if (mask == 0) mask = 0xFFFFFFFFu;
    return (*row.source & mask) != 0;
}

// Drops only the pointers; the rows they lead to belong to the name table and stay.
void Chip_Clear_Register_Maps()
{
    for (auto& p : g_RegByAddress) p = nullptr;
    for (auto& p : g_BitByAddress) p = nullptr;
}

void Chip_Build_Register_Names()
{
    // Rows refer to live parameters, so one build lasts for the whole process and a second would
    // only append duplicate rows.
    if (g_RegNameTable != nullptr) return;
    TableBuilder t;
    buildCoreRegisters(t);
    buildWideRegisters(t);
    buildPeripheralRegisters(t);
    buildPortModeRegisters(t);
    buildInterruptRegisters(t);
    buildClockAndLcdRegisters(t);
    buildPortAndTimerRegisters(t);
    t.end();
}

// Walks the table register by register, inserting enabled names and recording them by address;
// when enabled rows share a slot, the last one stays in the map. For chip class 0 it returns
// before the clearing, so the maps keep what they held. Without a built table the maps are left
// empty.
void Chip_Enable_Register_Names()
{
    if (g_EvChipClass == 0) return;
    Chip_Clear_Register_Maps();
    if (g_RegNameTable == nullptr) return;
    KEYWORD_ENTRY* row = g_RegNameTable;
    while (row->kind != kvx::kKindTableHeader) {
        // Each register row is followed by its bits up to the next register row or the end.
        KEYWORD_ENTRY* reg = row;
        const bool enabled = Chip_Register_Row_Enabled(*reg);
        // Addresses below 0x80 give a negative slot and are skipped together with their bits; 0x86
        // gives slot 6.
        const int slot = static_cast<int>(reg->value & 0xFF) - 0x80;
        if (enabled && slot >= 0 && slot < 128) {
            g_RegByAddress[slot] = reg;
            reg->Insert();
        }
        // This loop also moves the outer walk on, so it must step over the bits of a disabled
        // register too; stopping early would make the outer loop take a bit row for a register.
        for (++row; row->kind == kKindRegBit; ++row) {
            if (!enabled || slot < 0 || slot >= 128 || !Chip_Register_Row_Enabled(*row)) continue;
            const int b = static_cast<int>((row->value >> 16) & 7);
            g_BitByAddress[slot + 128 * b] = row;
            row->Insert();
        }
    }
}
