// The system-register table: for each register 0x80 to 0xFF its reset keep mask and value, its
// writable mask, the access routine that finds the cell an access reads or writes, and the
// write routine that follows a write.
#include "asm/arena.h"
#include "codegen/chip_params.h"
#include "services/debugger_services.h"
#include "sim/chip_state.h"
#include "sim/lcd_display.h"
#include "sim/errors.h"
#include "sim/timers.h"

namespace {

bool forExecutor(const int* outWord)
{
    return outWord == &g_ExecWriteBack;
}

// The cell a debugger read fills: the scratch cell while a run is active, so that the value an
// instruction is working on stays untouched.
std::int32_t* debuggerCell(std::int32_t* staging)
{
    return g_RunBusy != 0 ? &g_DebugScratch : staging;
}

int regIndex(int address)
{
    return address - kSysRegFirst;
}

// ---------------------------------------------------------------------------------------------
// Access routines: the out-word holds the register address on entry.

std::int32_t* accessPlain(int* outWord)
{
    const int address = *outWord;
    *outWord = kWriteBackPlain;
    return &g_SimRam[address];
}

std::int32_t* accessNumbered(int* outWord)
{
    return &g_SimRam[*outWord];
}

std::int32_t* accessNone(int* outWord)
{
    return Sim_No_Register(outWord);
}

std::int32_t* accessWideOnly(int* outWord)
{
    return g_CoreIsWide ? accessNumbered(outWord) : Sim_No_Register(outWord);
}

// A copy of the cell: a write changes nothing but runs the write routine.
std::int32_t* accessWideReadOnly(int* outWord)
{
    if (!g_CoreIsWide) return Sim_No_Register(outWord);
    g_SimDummyCell = g_SimRam[*outWord];
    return &g_SimDummyCell;
}

std::int32_t* accessReadable(int* outWord)
{
    return g_RegReadMask[regIndex(*outWord)] != 0 ? accessPlain(outWord)
                                                   : Sim_No_Register(outWord);
}

// T0's counter, counted only at its events: an access brings it up to the current cycle, and a
// write moves its next overflow.
std::int32_t* accessT0Count(int* outWord)
{
    if (g_RegReadMask[regIndex(*outWord)] == 0) return Sim_No_Register(outWord);
    kvx::syncSimClock();
    return &g_SimRam[*outWord];
}

void writeT0Count(int)
{
    const kvx::SimClockChange change;
}

std::int32_t* accessChipMask(int* outWord)
{
    const int address = *outWord;
    const int readable = g_RegReadMask[regIndex(address)] & 0xFF;
    if (readable == 0 && (g_RegWriteMask[regIndex(address)] & 0xFF) == 0) {
        return Sim_No_Register(outWord);
    }
    const int cell = g_SimRam[address] & 0xFF;
    if (forExecutor(outWord)) {
        // Bits the chip does not implement read 1.
        g_RegStaging = (cell & readable) | (~readable & 0xFF);
        return &g_RegStaging;
    }
    std::int32_t* target = debuggerCell(&g_RegStaging);
    *target = cell;
    return target;
}

std::int32_t* accessOscm(int* outWord)
{
    std::int32_t* target = forExecutor(outWord) ? &g_OscmStaging : debuggerCell(&g_OscmStaging);
    *target = g_SimRam[0xCA] & 0xFF;
    return target;
}

// PCL and PCH: an instruction reads the address of the next instruction, the debugger the PC.
std::int32_t* accessPcByte(int* outWord)
{
    const int address = *outWord;
    const std::uint32_t mask = g_CoreIsWide ? 0x3FFFFu : 0xFFFFu;
    const std::uint32_t value = forExecutor(outWord) ? (g_Pc + 1) & mask : g_Pc & mask;
    *outWord = kWriteBackPc;
    *g_RegPcl = static_cast<std::uint8_t>(value);
    *g_RegPch = static_cast<std::uint8_t>(value >> 8);
    if (g_CoreIsWide) {
        *g_RegPchh = static_cast<std::uint8_t>((*g_RegPchh & ~3) | ((value >> 16) & 3));
    }
    return &g_SimRam[address];
}

std::int32_t* accessPort(int* outWord)
{
    const int port = *outWord - 0xD0;
    if (g_PortPins[port] == 0) return Sim_No_Register(outWord);
    std::int32_t* target = &g_PortStaging;
    if (forExecutor(outWord)) {
        g_PortTouched = 1;
    } else {
        target = debuggerCell(&g_PortStaging);
    }
    *target = g_SimRam[*outWord] & 0xFF;
    return target;
}

std::int32_t* accessPortMode(int* outWord)
{
    if (g_PortPins[*outWord & 7] == 0) return Sim_No_Register(outWord);
    if (forExecutor(outWord)) g_PortTouched = 1;
    return &g_SimRam[*outWord];
}

std::int32_t* accessP0m(int* outWord)
{
    if (!g_CoreIsWide && g_EvChipClass != 0) return Sim_No_Register(outWord);
    return accessPortMode(outWord);
}

// P3M and P7M; on the wide core the plain numbered cells P07MOD and XTAL.
std::int32_t* accessC3C7(int* outWord)
{
    return g_CoreIsWide ? accessNumbered(outWord) : accessPortMode(outWord);
}

int hlAddress()
{
    return ((*g_RegH & 0x1F) << 8) + *g_RegL;
}

int yzAddress()
{
    return ((*g_RegY & 0x1F) << 8) + *g_RegZ;
}

// P5UR; on the wide core a read through H:L without the copy into the register.
std::int32_t* accessE5(int* outWord)
{
    return g_CoreIsWide ? Sim_Map_Indirect_Address(hlAddress(), outWord)
                        : accessPortMode(outWord);
}

std::int32_t* accessIndirect(int* outWord, int target, int shownAt)
{
    std::int32_t* cell = Sim_Map_Indirect_Address(target, outWord);
    g_SimRam[shownAt] = *cell & 0xFF;
    return cell;
}

std::int32_t* accessAtHl(int* outWord)
{
    return accessIndirect(outWord, hlAddress(), 0xE6);
}

std::int32_t* accessAtYz(int* outWord)
{
    return accessIndirect(outWord, yzAddress(), 0xE7);
}

// ---------------------------------------------------------------------------------------------
// Write routines

std::int32_t& cellOf(int address)
{
    return g_SimRam[address];
}

void writeForceReadOnly(int address)
{
    cellOf(address) |= ~g_SysRegTable[regIndex(address)].writable & 0xFF;
}

void writeX(int address)
{
    if (g_CoreIsWide) cellOf(address) |= 0xF8;
}

void writePflag(int)
{
    g_SimRomPageBase = (*g_RegPflag & g_RomPageBits) << 10;
    *g_RegPflag |= static_cast<std::uint8_t>((g_RomPageBits ^ 0xF0) | 8);
}

void writeRbank(int)
{
    *g_RegRbank |= static_cast<std::uint8_t>(~g_RamBankMask);
    g_SimBankBase = (*g_RegRbank & g_RamBankMask) << 8;
}

void writeStkp(int)
{
    *g_RegStkp |= g_CoreIsWide ? 0x78 : 0x70;
}

void writeInterrupt(int address)
{
    cellOf(address) |= ~*g_IntMaskPtr & 0xFF;
}

void writePlayf(int address)
{
    cellOf(address) = (cellOf(address) | 0x3C) & ~1;
}

constexpr int kWarnReadOnly = 7;

void writeReadOnly(int)
{
    // The reset runs every write routine with the PC at 0.
    if (g_Pc != 0) Sim_Warning_Stop(kWarnReadOnly);
}

void writeMultiply(int)
{
    const int product = (cellOf(0x9D) & 0xFF) * (cellOf(0x9E) & 0xFF);
    cellOf(0x9B) = (product >> 8) & 0xFF;
    cellOf(0x9C) = product & 0xFF;
}

void writeShifter(int address)
{
    writeForceReadOnly(address);
    const int control = cellOf(0xA2) & 0xFF;
    const int high = cellOf(0xA0) & 0xFF;
    cellOf(0xA3) = (control & 8) ? high : ((high * 256 + (cellOf(0xA1) & 0xFF)) >> (control & 7)) & 0xFF;
}

void writeBitReverse(int address)
{
    int value = cellOf(address) & 0xFF;
    int reversed = 0;
    for (int bit = 0; bit < 8; ++bit, value >>= 1) {
        reversed = (reversed << 1) | (value & 1);
    }
    cellOf(address) = reversed;
}

// The staged value enters the cell through the writable mask; bits the chip cannot read read 1.
void writeChipMask(int address)
{
    const int readable = g_RegReadMask[regIndex(address)] & 0xFF;
    const int writable = g_RegWriteMask[regIndex(address)] & 0xFF;
    cellOf(address) = (g_RegStaging & writable) |
                      ((cellOf(address) | ~readable) & ~writable & 0xFF);
}

void writeAdm(int address)
{
    const kvx::SimClockChange change;
    writeChipMask(address);
    if (g_CoreIsWide) return;
    const int adm = cellOf(address);
    if ((adm & 0xC0) == 0xC0) {
        if (g_AdcCountdown == 0) g_AdcCountdown = (cellOf(0xB3) & 0x20) ? 17 : 13;
    } else {
        g_AdcCountdown = 0;
    }
}

void writeSiom(int address)
{
    writeChipMask(address);
    cellOf(address) &= ~0x40;   // a transfer completes at once
}

void writeLcdm(int address)
{
    writeChipMask(address);
    if (g_CoreIsWide) cellOf(address) |= 0x23;
    Lcd_Request_Refresh(1);
}

void writeTimerMode(int address)
{
    writeChipMask(address);
    Sim_Derive_Timer(address);
}

void writePortMode(int address)
{
    const int port = address & 7;
    cellOf(address) &= g_PortPinMasks[port];
    int* shadow = address < 0xE0 ? &g_PortModeShadow[port] : &g_PortPullShadow[port];
    const int old = *shadow;
    *shadow = cellOf(address) & 0xFF;
    if (old != *shadow && g_SimPinWriteHook != nullptr) g_SimPinWriteHook(port, old ^ *shadow);
}

void writeC3(int address)
{
    if (g_CoreIsWide) {
        cellOf(address) |= 0xFE;
    } else {
        writePortMode(address);
    }
}

void writeC7(int address)
{
    if (g_CoreIsWide) {
        cellOf(address) |= 0xFC;
    } else {
        writePortMode(address);
    }
}

void writePort(int address)
{
    Sim_Port_Write(address - 0xD0, g_PortStaging);
}

// ---------------------------------------------------------------------------------------------

struct RegKind {
    SYSREG_ACCESS access;
    SYSREG_WRITE write;
};

constexpr SYSREG_ENTRY row(int keep, int reset, int writable, RegKind kind)
{
    return {static_cast<std::uint8_t>(keep), static_cast<std::uint8_t>(reset),
            static_cast<std::uint8_t>(writable), kind.access, kind.write};
}

constexpr RegKind kPlain{accessPlain, nullptr};
constexpr RegKind kNone{accessNone, nullptr};
constexpr RegKind kWide{accessWideOnly, nullptr};
constexpr RegKind kWideRo{accessWideOnly, writeForceReadOnly};
constexpr RegKind kWideReadOnly{accessWideReadOnly, writeReadOnly};
constexpr RegKind kShifter{accessWideOnly, writeShifter};
constexpr RegKind kMultiply{accessWideOnly, writeMultiply};
constexpr RegKind kMasked{accessChipMask, writeChipMask};
constexpr RegKind kReadable{accessReadable, nullptr};
constexpr RegKind kPortMode{accessPortMode, writePortMode};
constexpr RegKind kPort{accessPort, writePort};
constexpr RegKind kInterrupt{accessNumbered, writeInterrupt};
constexpr RegKind kTimerMode{accessChipMask, writeTimerMode};
constexpr RegKind kStack{accessPlain, nullptr};

constexpr SYSREG_ENTRY kNoRow = row(0x00, 0x00, 0x00, kNone);

}  // namespace

// keep, reset, writable, access and write per register.
const SYSREG_ENTRY g_SysRegTable[128] = {
    row(0xFF, 0x00, 0xFF, kPlain),                          // 80 L
    row(0xFF, 0x00, 0xFF, kPlain),                          // 81 H
    row(0xFF, 0x00, 0xFF, kPlain),                          // 82 R
    row(0xFF, 0x00, 0xFF, kPlain),                          // 83 Z
    row(0xFF, 0x00, 0xFF, kPlain),                          // 84 Y
    row(0xFF, 0x00, 0xFF, {accessNumbered, writeX}),        // 85 X
    row(0x07, 0x00, 0xF7, {accessNumbered, writePflag}),    // 86 PFLAG
    row(0x00, 0x00, 0x3F, {accessNumbered, writeRbank}),    // 87 RBANK
    row(0xFF, 0x00, 0xFF, kWide),                           // 88 ZS
    row(0xFF, 0x00, 0xFF, kWide),                           // 89 YS
    row(0x07, 0x00, 0x07, kWideRo),                         // 8A XS
    row(0x7F, 0x00, 0x7F, kWideRo),                         // 8B RATE
    row(0xFF, 0x00, 0xFF, kWide),                           // 8C Z1
    row(0xFF, 0x00, 0xFF, kWide),                           // 8D Y1
    row(0x07, 0x00, 0x07, kWideRo),                         // 8E X1
    row(0x07, 0x00, 0x07, kWideRo),                         // 8F BITSEL
    row(0x3F, 0x00, 0x3F, kWideRo),                         // 90 TONE1
    row(0x3F, 0x00, 0x3F, kWideRo),                         // 91 TONE2
    row(0x0F, 0x00, 0x0F, kWideRo),                         // 92 ENV1
    row(0x0F, 0x00, 0x0F, kWideRo),                         // 93 ENV2
    row(0xFF, 0x00, 0xFF, kWide),                           // 94 ZM
    row(0xFF, 0x00, 0xFF, kWide),                           // 95 YM
    row(0x0F, 0x00, 0x0F, kWideRo),                         // 96 XM
    row(0xC0, 0x00, 0xC3, {accessWideOnly, writePlayf}),    // 97 PLAYF
    row(0x7F, 0x00, 0x7F, kWideReadOnly),                   // 98 SCNT
    kNoRow,                                                 // 99
    kNoRow,                                                 // 9A
    row(0xFF, 0x00, 0xFF, kWideReadOnly),                   // 9B PDH
    row(0xFF, 0x00, 0xFF, kWideReadOnly),                   // 9C PDL
    row(0xFF, 0x00, 0xFF, kMultiply),                       // 9D MUA
    row(0xFF, 0x00, 0xFF, kMultiply),                       // 9E MUB
    kNoRow,                                                 // 9F
    row(0xFF, 0x00, 0xFF, kShifter),                        // A0 SSH
    row(0xFF, 0x00, 0xFF, kShifter),                        // A1 SSL
    row(0x0F, 0x00, 0x0F, kShifter),                        // A2 SSC
    row(0xFF, 0x00, 0xFF, kWideReadOnly),                   // A3 SSD
    kNoRow,                                                 // A4
    kNoRow,                                                 // A5
    kNoRow,                                                 // A6
    row(0x00, 0x00, 0xFF, {accessWideOnly, writeBitReverse}),  // A7 REV
    kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow,  // A8-AF
    row(0x7F, 0x00, 0xFF, kMasked),                         // B0 DAM
    row(0x4F, 0x00, 0xEF, {accessChipMask, writeAdm}),      // B1 ADM
    row(0xFF, 0x00, 0xFF, kMasked),                         // B2 ADB
    row(0x03, 0x00, 0xF3, kMasked),                         // B3 ADR
    row(0x77, 0x00, 0xF7, {accessChipMask, writeSiom}),     // B4 SIOM
    row(0xFF, 0x00, 0xFF, kMasked),                         // B5 SIOR
    row(0xFF, 0x00, 0xFF, kReadable),                       // B6 SIOB
    row(0xFF, 0x00, 0xFF, kReadable),                       // B7 FSKR
    row(0xFF, 0x00, 0xFF, kReadable),                       // B8 BUZZM
    row(0xFF, 0x00, 0xFF, kReadable),                       // B9 BUZZR
    kNoRow, kNoRow, kNoRow, kNoRow,                         // BA-BD
    row(0xFF, 0x00, 0xFF, kPlain),                          // BE
    kNoRow,                                                 // BF
    row(0x00, 0x00, 0xFF, {accessP0m, writePortMode}),      // C0 P0M
    row(0x00, 0x00, 0xFF, kPortMode),                       // C1 P1M
    row(0x00, 0x00, 0xFF, kPortMode),                       // C2 P2M
    row(0x00, 0x00, 0xFF, {accessC3C7, writeC3}),           // C3 P3M / P07MOD
    row(0x00, 0x00, 0xFF, kPortMode),                       // C4 P4M
    row(0x00, 0x00, 0xFF, kPortMode),                       // C5 P5M
    row(0x00, 0x00, 0xFF, kPortMode),                       // C6 P6M
    row(0x00, 0x00, 0xFF, {accessC3C7, writeC7}),           // C7 P7M / XTAL
    row(0x00, 0x00, 0xFF, kInterrupt),                      // C8 INTRQ
    row(0x00, 0x00, 0xFF, kInterrupt),                      // C9 INTEN
    row(0xE0, 0x00, 0xFF, {accessOscm, Sim_Oscillator_Write}),  // CA OSCM
    row(0x00, 0x00, 0xFF, {accessChipMask, writeLcdm}),     // CB LCDM
    row(0xFF, 0x00, 0xFF, kMasked),                         // CC DTMFR
    row(0x00, 0x00, 0x03, kWideRo),                         // CD TC0R / PCHH
    row(0x00, 0x00, 0xFF, {accessPcByte, nullptr}),         // CE PCL
    row(0x00, 0x00, 0xFF, {accessPcByte, nullptr}),         // CF PCH
    row(0x00, 0x00, 0xFF, kPort),                           // D0 P0
    row(0x00, 0x00, 0xFF, kPort),                           // D1 P1
    row(0x00, 0x00, 0xFF, kPort),                           // D2 P2
    row(0x00, 0x00, 0xFF, kPort),                           // D3 P3
    row(0x00, 0x00, 0xFF, kPort),                           // D4 P4
    row(0x00, 0x00, 0xFF, kPort),                           // D5 P5
    row(0x00, 0x00, 0xFF, kPort),                           // D6 P6
    row(0x00, 0x00, 0xFF, kPort),                           // D7 P7
    row(0x70, 0x00, 0xF0, kTimerMode),                      // D8 T0M
    row(0xFF, 0x00, 0xFF, {accessT0Count, writeT0Count}),   // D9 T0C
    row(0x78, 0x00, 0xF8, kTimerMode),                      // DA TC0M
    row(0xFF, 0x00, 0xFF, kReadable),                       // DB TC0C
    row(0x78, 0x00, 0xFC, kTimerMode),                      // DC TC1M
    row(0xFF, 0x00, 0xFF, kReadable),                       // DD TC1C
    row(0xFF, 0x00, 0xFF, kMasked),                         // DE TC1R
    row(0x00, 0x0F, 0x8F, {accessNumbered, writeStkp}),     // DF STKP
    row(0x00, 0x00, 0xFF, kPortMode),                       // E0 P0UR
    row(0x00, 0x00, 0xFF, kPortMode),                       // E1 P1UR
    row(0x00, 0x00, 0xFF, kPortMode),                       // E2 P2UR
    row(0x00, 0x00, 0xFF, kPortMode),                       // E3 P3UR
    row(0x00, 0x00, 0xFF, kPortMode),                       // E4 P4UR
    row(0x00, 0x00, 0xFF, {accessE5, writePortMode}),       // E5 P5UR / through H:L
    row(0x00, 0x00, 0xFF, {accessAtHl, nullptr}),           // E6 @HL
    row(0x00, 0x00, 0xFF, {accessAtYz, nullptr}),           // E7 @YZ
    row(0x00, 0x00, 0x03, kWideRo),                         // E8 stack level 0 PC bits 16-17
    row(0x00, 0x00, 0x03, kWideRo),                         // E9
    row(0x00, 0x00, 0x03, kWideRo),                         // EA
    row(0x00, 0x00, 0x03, kWideRo),                         // EB
    row(0x00, 0x00, 0x03, kWideRo),                         // EC
    row(0x00, 0x00, 0x03, kWideRo),                         // ED
    row(0x00, 0x00, 0x03, kWideRo),                         // EE
    row(0x00, 0x00, 0x03, kWideRo),                         // EF
    row(0xFF, 0x00, 0xFF, kStack), row(0xFF, 0x00, 0xFF, kStack),  // F0-F1 stack level 0
    row(0xFF, 0x00, 0xFF, kStack), row(0xFF, 0x00, 0xFF, kStack),  // F2-F3
    row(0xFF, 0x00, 0xFF, kStack), row(0xFF, 0x00, 0xFF, kStack),  // F4-F5
    row(0xFF, 0x00, 0xFF, kStack), row(0xFF, 0x00, 0xFF, kStack),  // F6-F7
    row(0xFF, 0x00, 0xFF, kStack), row(0xFF, 0x00, 0xFF, kStack),  // F8-F9
    row(0xFF, 0x00, 0xFF, kStack), row(0xFF, 0x00, 0xFF, kStack),  // FA-FB
    row(0xFF, 0x00, 0xFF, kStack), row(0xFF, 0x00, 0xFF, kStack),  // FC-FD
    row(0xFF, 0x00, 0xFF, kStack), row(0xFF, 0x00, 0xFF, kStack),  // FE-FF
};
