// E.V. chip data access: injected instructions and their results, the command-mode design's
// direct reads and writes, and the host copies the injected instructions depend on.
#include "ice/ev_chip_data.h"

#include <vector>

#include "codegen/chip_params.h"
#include "ice/ev_link.h"
#include "ice/usb_link.h"
#include "services/ice_services.h"
#include "services/shell_services.h"

// Reads and writes the data memory of the chip on the E.V. board and keeps the host's copies of
// what such an access disturbs. Type 17 boards take direct reads and writes; on the others an
// access becomes a list of instruction words that spoolList has the chip execute, over the USB
// bridge or strobe by strobe. Those words overwrite the chip's accumulator, the low PC byte and
// the bank register, so the program's values are kept in g_IceAcc, g_IcePc, g_EvReg86 and
// g_EvReg87. Ice_Ev_Restore_State has to write them back before the program runs on.
std::uint32_t g_IcePc = 0;
int g_IceAcc = 0;
std::array<int, kIceRamCells> g_IceRam{};
int g_EvReg86 = 0;
int g_EvReg87 = 0;
int g_EvBankSelected = 0;
std::uint32_t g_IceBankBase = 0;
int g_BuiltForOldIce = 0;
std::int64_t g_EvLastStopPc = -1;
int g_EvPcWritten = 0;

namespace {

bool commandMode()
{
    return g_EvType == 17;
}

void setBankBase(int reg87)
{
    // With a bank mask of 7, a register value of 0x0A selects bank 2 and gives the base 0x200.
    g_IceBankBase = static_cast<std::uint32_t>((reg87 & g_RamBankMask) * 256);
}

int spoolList(const std::vector<std::uint16_t>& words, unsigned* result)
{
    if (g_UsbInUse)
        return Ice_Usb_Spool(words.data(), static_cast<int>(words.size()), result);
    for (std::size_t i = 0; i < words.size(); ++i) {
        Ice_Send_Word(words[i]);
        Ice_Strobe(5, 7, 0);
        // A word that is not taken within the wait ends the whole list. The link is brought back
        // to idle before the failure is reported, and *result stays untouched.
        if (!Ice_Strobe(7, 3, kStrobeWaitClear)) {
            Ice_Strobe(6, -1, kStrobeToIdle);
            Ice_Fail("CPU can't spool !!!", MB_OK | MB_ICONQUESTION);
            return 0;
        }
        if (i + 1 < words.size()) {
            Ice_Strobe(6, -1, kStrobeToIdle);
        } else {
            // Only the strobe after the last word fetches a result, and only when the caller wants
            // one, because the byte at 0xCE is complete once the whole list has run.
            const unsigned value = Ice_Strobe(6, -1, kStrobeToIdle | (result ? 2 : 0));
            if (result != nullptr)
                *result = value & 0xFF;
        }
    }
    return 1;
}

int spoolRead(std::vector<std::uint16_t> words)
{
    // The closing 0x2FCE makes the chip write its accumulator to 0xCE, where the spool picks it
    // up. Reading register 0x55 therefore injects 0x2E55, 0x2FCE.
    words.push_back(0x2FCE);
    unsigned result = 0;
    if (!spoolList(words, &result))
        return -1;
    return static_cast<int>(result & 0xFF);
}

void oldIceMark(std::vector<std::uint16_t>& words, int value)
{
    // The extra word belongs between the one that loads the value and the one that stores it, so
    // callers add it straight after the 0x2D00 word.
    if (g_BuiltForOldIce)
        words.push_back(value == 0xAF ? 0x1401 : 0x1400);
}

}  // namespace

int Ice_Ev_Spool(std::initializer_list<std::uint16_t> words, unsigned* result)
{
    return spoolList(std::vector<std::uint16_t>(words), result);
}

int Ice_Ev_Read_Reg(int reg)
{
    reg &= 0xFF;
    if (commandMode())
        return static_cast<int>(Ice_Ev_Exec_Read(static_cast<std::uint32_t>(reg)) & 0xFF);
    return spoolRead({static_cast<std::uint16_t>(0x2E00 + reg)});
}

int Ice_Ev_Write_Reg(int reg, int value)
{
    reg &= 0xFF;
    value &= 0xFF;
    if (commandMode()) {
        Ice_Ev_Exec_Write(static_cast<std::uint32_t>(reg), static_cast<std::uint8_t>(value));
        return 1;
    }
    // This path goes through the chip's accumulator and updates no host copy. Registers 0x86 and
    // 0x87 belong to Ice_Ev_Write_Data_Byte, which keeps g_EvReg86, g_EvReg87 and g_EvBankSelected
    // in step.
    return spoolList({static_cast<std::uint16_t>(0x2D00 + value),
                      static_cast<std::uint16_t>(0x2F00 + reg)},
                     nullptr);
}

int Ice_Ev_Read_Data_Byte(std::uint32_t a)
{
    a &= 0xFFFF;
    // The PC is answered from the host copy, since the injected words use 0xCE to hand back their
    // results.
    if (a == 0xCE)
        return static_cast<int>(g_IcePc & 0xFF);
    if (a == 0xCF)
        return static_cast<int>((g_IcePc >> 8) & 0xFF);
    int value = -1;
    if (!commandMode() && a == 0x86)
        return g_EvReg86;
    // Reading another bank changes this register on the chip, so the program's own value is the
    // host copy.
    if (!commandMode() && a == 0x87)
        return g_EvReg87;
    if (g_UsbInUse && !commandMode()) {
        std::uint8_t byte = 0;
        if (!Ice_Usb_Read_Data_Cached(a, byte))
            return -1;
        value = byte;
    } else if (commandMode()) {
        value = static_cast<int>(Ice_Ev_Exec_Read(a) & 0xFF);
    } else if (a < 0x100) {
        value = spoolRead({static_cast<std::uint16_t>(0x2E00 + a)});
    } else if (static_cast<int>(a / 256) == g_EvBankSelected) {
        value = spoolRead({static_cast<std::uint16_t>(0x1E00 + (a & 0xFF))});
    } else {
        // The selected bank is remembered so that further reads in it need no select word. From
        // bank 0, address 0x123 injects 0x3701, 0x1E23, 0x2FCE, and the next read in bank 1 starts
        // at its 0x1E00 word.
        g_EvBankSelected = static_cast<int>(a / 256);
        value = spoolRead({static_cast<std::uint16_t>(0x3700 + a / 256),
                           static_cast<std::uint16_t>(0x1E00 + (a & 0xFF))});
    }
    if (value < 0)
        return -1;
    g_IceRam[a] = value;
    return value;
}

int Ice_Ev_Write_Data_Byte(std::uint32_t a, int v)
{
    a &= 0xFFFF;
    v &= 0xFF;
    if (a == 0xCE) {
        // A PC byte changes only the host copy and reaches the chip in Ice_Ev_Restore_State. With
        // the PC at 0x1234, writing 0x56 here gives 0x1256.
        g_IcePc = (g_IcePc & ~0xFFu) | static_cast<std::uint32_t>(v);
        return 1;
    }
    if (a == 0xCF) {
        g_IcePc = (g_IcePc & 0xFFu) | static_cast<std::uint32_t>(v) << 8;
        return 1;
    }
    if (commandMode()) {
        Ice_Ev_Exec_Write(a, static_cast<std::uint8_t>(v));
        g_IceRam[a] = v;
        if (a == 0x87) {
            // The register is read back and the bank base follows what the chip reports, which may
            // differ from the value written.
            const int back = static_cast<int>(Ice_Ev_Exec_Read(0x87) & 0xFF);
            g_EvReg87 = back;
            g_IceRam[0x87] = back;
            setBankBase(back);
        }
        return 1;
    }
    if (a == 0x87 || a == 0x86) {
        const int value = spoolRead({static_cast<std::uint16_t>((a == 0x87 ? 0x3700 : 0x3600) + v),
                                     static_cast<std::uint16_t>(0x2E00 + a)});
        if (value < 0)
            return 0;
        if (a == 0x87) {
            g_EvReg87 = value;
            g_EvBankSelected = value;
            setBankBase(value);
        } else {
            g_EvReg86 = value;
        }
        g_IceRam[a] = value;
        return 1;
    }
    std::vector<std::uint16_t> words{static_cast<std::uint16_t>(0x2D00 + v)};
    oldIceMark(words, v);
    if (a < 0x100) {
        words.push_back(static_cast<std::uint16_t>(0x2F00 + a));
    } else {
        if (static_cast<int>(a / 256) != g_EvBankSelected) {
            g_EvBankSelected = static_cast<int>(a / 256);
            // The bank select goes in front of the load and the store. Writing 0x5A to 0x234 from
            // another bank injects 0x3702, 0x2D5A, 0x1F34, with the old-ICE word before the last
            // one when g_BuiltForOldIce is set.
            words.insert(words.begin(), static_cast<std::uint16_t>(0x3700 + a / 256));
        }
        words.push_back(static_cast<std::uint16_t>(0x1F00 + (a & 0xFF)));
    }
    const int ok = spoolList(words, nullptr);
    if (ok) {
        g_IceRam[a] = v;
        // The bridge's cached byte is now stale, so the next read has to fetch it from the chip.
        if (g_UsbInUse)
            Ice_Usb_Forget_Cached(a);
    }
    return ok;
}

int Ice_Ev_Restore_State()
{
    g_EvPcWritten = 0;
    if (commandMode()) {
        // The PC is sent only when it differs from the last stop. A g_EvLastStopPc of -1 equals no
        // 32-bit PC and so forces the write.
        if (static_cast<std::int64_t>(g_IcePc) != g_EvLastStopPc) {
            Ice_Ev_Exec_Write(0xCE, static_cast<std::uint8_t>(g_IcePc));
            Ice_Ev_Exec_Write(0xCF, static_cast<std::uint8_t>((g_IcePc / 256) & 0x0F));
            Ice_Ev_Exec_Write(0x8001, 0xFF);
            g_EvPcWritten = 1;
        }
        Ice_Ev_Exec_Write(0x8000, static_cast<std::uint8_t>(g_IceAcc));
        return 1;
    }
    const int pcLow = static_cast<int>(g_IcePc & 0xFF);
    const int pcHigh = static_cast<int>((g_IcePc >> 8) & 0xFF);
    const int acc = g_IceAcc & 0xFF;
    // Both PC bytes pass through the accumulator, which is why the accumulator's own value has to
    // be loaded last.
    std::vector<std::uint16_t> words{static_cast<std::uint16_t>(0x3600 + (g_EvReg86 & 0xFF)),
                                     static_cast<std::uint16_t>(0x3700 + (g_EvReg87 & 0xFF)),
                                     static_cast<std::uint16_t>(0x2D00 + pcHigh), 0x2FCF};
    // On this path neither the low PC byte nor the accumulator is loaded with the word 0x2DAF; the
    // value 0xAF is reached from 0xAE by other words. The sequence selects bank 0 on the way, so
    // 0x3700 plus g_EvReg87 is sent again at its end.
    if (g_BuiltForOldIce && (pcLow == 0xAF || acc == 0xAF)) {
        for (std::uint16_t w : {std::uint16_t{0x3700}, std::uint16_t{0x2DAE},
                                std::uint16_t{0x2FCE}, std::uint16_t{0x16CE},
                                static_cast<std::uint16_t>(0x3700 + (g_EvReg87 & 0xFF))})
            words.push_back(w);
        if (pcLow == acc) {
            words.push_back(0x02CE);
            words.push_back(0x2FCE);
        } else if (acc == 0xAF) {
            words.push_back(static_cast<std::uint16_t>(0x2D00 + pcLow));
            words.push_back(0x02CE);
        } else {
            words.push_back(static_cast<std::uint16_t>(0x2D00 + acc));
        }
    } else {
        words.push_back(static_cast<std::uint16_t>(0x2D00 + pcLow));
        words.push_back(0x2FCE);
        words.push_back(static_cast<std::uint16_t>(0x2D00 + acc));
    }
    if (!spoolList(words, nullptr))
        return 0;
    // The program is about to run and may change any data byte, so nothing the bridge has cached
    // stays valid.
    if (g_UsbInUse)
        Ice_Usb_Clear_Cache();
    return 1;
}

void Ice_Set_Reg_Break(int mode, int addressHigh, int addressLow)
{
    if (g_IceKind == 0)
        Ice_Send_Command(8, mode & 0xFF, addressHigh & 0xFF, addressLow & 0xFF);
}

namespace kvx {

void resetEvChipData()
{
    g_IcePc = 0;
    g_IceAcc = 0;
    g_IceRam.fill(0);
    g_EvReg86 = 0;
    g_EvReg87 = 0;
    g_EvBankSelected = 0;
    g_IceBankBase = 0;
    g_BuiltForOldIce = 0;
    g_EvLastStopPc = -1;
    g_EvPcWritten = 0;
}

}  // namespace kvx
