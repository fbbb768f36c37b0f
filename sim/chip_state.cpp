// The simulated chip's globals, the data-address decoder, the write notification and the
// configurable break events.
#include "sim/chip_state.h"
#include "sim/lcd_display.h"

#include "asm/arena.h"
#include "codegen/chip_params.h"
#include "codegen/final_passes.h"
#include "services/debugger_services.h"
#include "sim/errors.h"







namespace {

// Break-event codes of the stop texts.
constexpr int kWarnIp16k = 4;
constexpr int kWarnMovr = 6;
constexpr int kWarnMovc = 8;

// eventRaises() stays silent for a mode other than enable or once; the warning mode has a meaning
// of its own only for Movc, in Sim_Break_Event().
constexpr int kModeEnable = 0;
constexpr int kModeOnce = 2;
constexpr int kModeWarning = 3;

std::uint8_t* cellByte(int address)
{
    // The low byte of a cell is its first byte on the little-endian hosts this program runs on.
    return reinterpret_cast<std::uint8_t*>(&g_SimRam[address]);
}

bool chipHasLcd()
{
    return g_LcdSize > 0 || g_FeatLcd != 0;
}

// Addresses from 0x100 up that are not RAM.
std::int32_t* mapAboveRam(int address, int* outWord)
{
    if (!chipHasLcd()) {
        return Sim_No_Register(outWord);
    }
    if (!g_CoreIsWide) {
        if (address >= 0xF00 && address <= 0xF7F) {
            *outWord = address;
            return &g_SimRam[address];
        }
        return Sim_No_Register(outWord);
    }
    if (address >= 0x1000 && address <= 0x1FFF) {
        // An out-word equal to the address asks for a notification after a write. 0x1402 (offset
        // 2) and 0x1600 (bit 0x200 set) report themselves, while 0x1403 is stored with nothing to
        // follow.
        const int offset = address & 0x3FF;
        *outWord = ((address & 0x200) != 0 || offset == 0 || offset == 2) ? address
                                                                            : kWriteBackPlain;
        return &g_SimRam[address];
    }
    return Sim_No_Register(outWord);
}

// The write notification of a wide-core plane word (address bit 12 set).
void notifyPlaneWrite(int address)
{
    // Splits the address into a plane of 0x400 words and an offset: 0x1A05 is offset 0x205 of the
    // plane at 0x1800, whose first word is its control word.
    const int plane = address & ~0x3FF;
    const int offset = address & 0x3FF;
    if (offset < 0x100) {
        if (offset == 0) {
            const int control = g_SimRam[address] & 0xFF;
            // Bits 0x20 and 0x10 act as commands that clear the plane's upper and lower data
            // block, and the store below drops them again. Writing 0x39 clears both blocks and
            // leaves 0x09; with bit 0x02 set, the whole control word becomes 0.
            if (control & 0x20) {
                for (int a = plane + 0x300; a <= plane + 0x3FF; ++a) g_SimRam[a] = 0;
            }
            if (control & 0x10) {
                for (int a = plane + 0x200; a <= plane + 0x2FF; ++a) g_SimRam[a] = 0;
            }
            g_SimRam[address] = (control & 0x02) ? 0 : (control & 0xCD);
        } else if (offset == 2) {
            g_SimRam[address] &= 0x3F;
        }
        Lcd_Request_Refresh(0);
        return;
    }
    if (offset < 0x200) {
        return;
    }
    // Data words redraw only under a control word with bit 3 set and bit 0 clear: 0x08 lets the
    // request through, 0x09 holds it back.
    const int control = g_SimRam[plane] & 0xFF;
    if ((g_SimRam[0xCB] & 0x08) && (control & 0x08) && !(control & 0x01)) {
        Lcd_Request_Refresh(0);
    }
}

// Decides whether a break event of this mode raises its warning now.
bool eventRaises(int mode, int& onceFlag)
{
    if (mode == kModeEnable) return true;
    if (mode == kModeOnce) {
        // The flag belongs to the caller's event and is not cleared here, so the event stays quiet
        // until something else resets it.
        if (onceFlag) return false;
        onceFlag = 1;
        return true;
    }
    return false;
}

}  // namespace

std::int32_t* Sim_No_Register(int* outWord)
{
    *outWord = kWriteBackPlain;
    // The out-word's address, not its value, tells who is asking. A caller that passes any
    // variable other than g_ExecWriteBack is treated as the debugger and raises no break event.
    if (outWord == &g_ExecWriteBack) {
        if (!kvx::sim::undoDecoding()) Sim_Break_Event(SimBreak::Movr);
    } else {
        g_RamCellValid = 0;
    }
    // Cleared on each lookup, because an earlier write may have left a value in the shared cell.
    g_SimDummyCell = 0;
    return &g_SimDummyCell;
}

std::int32_t* Sim_Map_Data_Address(int address, int* outWord)
{
    // Tested before the RAM size, so these addresses go through the register table even on a chip
    // whose RAM extends past 0x80. The access pointer is called unchecked, so every row needs one;
    // it may replace the out-word set here.
    if (address >= 0x80 && address <= 0xFF) {
        *outWord = address;
        return g_SysRegTable[address - 0x80].access(outWord);
    }
    // Every address outside the image, whatever a register held, is an address without memory.
    if (address < 0 || address >= kSimRamCells) {
        return Sim_No_Register(outWord);
    }
    if (address < g_RamSize) {
        *outWord = kWriteBackPlain;
        return &g_SimRam[address];
    }
    if (address < 0x80) {
        return Sim_No_Register(outWord);
    }
    return mapAboveRam(address, outWord);
}

std::int32_t* Sim_Map_Indirect_Address(int address, int* outWord)
{
    if (address == 0xE6 || address == 0xE7 || (address == 0xE5 && g_CoreIsWide)) {
        return Sim_No_Register(outWord);
    }
    // A debugger lookup must not disturb the operand address of the current instruction. The
    // refused registers above return earlier and leave it unchanged too.
    if (outWord == &g_ExecWriteBack) {
        g_SimOperandAddr = address;
    }
    return Sim_Map_Data_Address(address, outWord);
}

void Sim_Notify_Register_Write(int address)
{
    if (address >= 0x80 && address <= 0xFF) {
        const SYSREG_WRITE write = g_SysRegTable[address - 0x80].write;
        if (write != nullptr) write(address);
        return;
    }
    if (address < 0x100 || address >= kSimRamCells || !chipHasLcd()) {
        return;
    }
    if (!g_CoreIsWide) {
        // Needs bit 3 of 0xCB set and bit 5 clear: 0x4F passes, 0x2F does not.
        if ((g_SimRam[0xCB] & 0x28) == 0x08 && g_LowClockRunning) {
            Lcd_Request_Refresh(0);
        }
        return;
    }
    if (address & 0x1000) {
        notifyPlaneWrite(address);
    }
}

// Only the low byte counts, so 0x100 sets the flag. The comparison yields 1, which is exactly
// kFlagZ, and the other PFLAG bits are kept.
void Sim_Set_Zero_Flag(int value)
{
    *g_RegPflag = static_cast<std::uint8_t>((*g_RegPflag & ~kFlagZ) | ((value & 0xFF) == 0));
}

void Sim_Break_Event(SimBreak kind, std::uint32_t argument)
{
    switch (kind) {
    case SimBreak::Movr:
        if (eventRaises(g_WarnMovr, g_WarnedMovr)) Sim_Warning_Stop(kWarnMovr);
        break;
    case SimBreak::Movc:
        // This mode stops only for a ROM address at or past the used size: with 0x800 words used,
        // 0x7FF passes and 0x800 stops.
        if (g_WarnMovc == kModeWarning) {
            if (argument >= g_UsedSize) Sim_Warning_Stop(kWarnMovc);
        } else if (eventRaises(g_WarnMovc, g_WarnedMovc)) {
            Sim_Warning_Stop(kWarnMovc);
        }
        break;
    case SimBreak::Stkp:
        if (eventRaises(g_WarnStkp, g_WarnedStkp)) Sim_Warning_Stop(static_cast<int>(argument));
        break;
    case SimBreak::Ip16k:
        if (eventRaises(g_WarnIp16k, g_WarnedIp16k)) Sim_Warning_Stop(kWarnIp16k);
        break;
    }
}

// Runs at static initialisation, in every resetChipState() and in Sim_Install_Chip(), so anything
// added here must bear repetition.
void Sim_Init_Aliases()
{
    Asm_Create_Arena();
    g_RegL = cellByte(0x80);
    g_RegH = cellByte(0x81);
    g_RegR = cellByte(0x82);
    g_RegZ = cellByte(0x83);
    g_RegY = cellByte(0x84);
    g_RegX = cellByte(0x85);
    g_RegPflag = cellByte(0x86);
    g_RegRbank = cellByte(0x87);
    g_RegZ1 = cellByte(0x8C);
    g_RegY1 = cellByte(0x8D);
    g_RegX1 = cellByte(0x8E);
    g_RegIntrq = cellByte(0xC8);
    g_RegInten = cellByte(0xC9);
    // PCHH and TC0R are two names for the same cell, so a write through one alias shows in the
    // other.
    g_RegPchh = cellByte(0xCD);
    g_RegTc0r = cellByte(0xCD);
    g_RegPcl = cellByte(0xCE);
    g_RegPch = cellByte(0xCF);
    g_RegT0c = cellByte(0xD9);
    g_RegTc0c = cellByte(0xDB);
    g_RegTc1c = cellByte(0xDD);
    g_RegTc1r = cellByte(0xDE);
    g_RegStkp = cellByte(0xDF);
    g_IntMaskPtr = &g_RegWriteMask[0xC8 - kSysRegFirst];
}

namespace {
// The aliases point into the image from the start, so no access meets a null alias.
const bool kAliasesSet = (Sim_Init_Aliases(), true);
}  // namespace

namespace kvx {

// Leaves the data image as it is; only the state around it goes back to its start values.
void resetChipState()
{
    (void)kAliasesSet;
    Sim_Init_Aliases();
    g_SimBankBase = 0;
    g_SimRomPageBase = 0;
    g_ExecWriteBack = 0;
    g_DebugWriteBack = 0;
    g_SimOperandAddr = 0;
    g_RegStaging = 0;
    g_OscmStaging = 0;
    g_PortStaging = 0;
    g_DebugScratch = 0;
    g_SimDummyCell = 0;
    // Starts as valid, since Sim_No_Register() only ever clears it.
    g_RamCellValid = 1;
    resetPortState();
    resetOscillatorState();
}

}  // namespace kvx
