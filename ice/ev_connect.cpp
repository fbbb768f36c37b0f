// The E.V.-board connect and the checks around it: EPP, power, LCD mode, the chip bitstream of
// the command-mode design, the run state after reset and every stop, and the identification of
// the board with the chip's set-up.
#include "ice/ev_connect.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <string>
#include <thread>

#include "codegen/build_state.h"
#include "codegen/chip_description.h"
#include "codegen/chip_params.h"
#include "codegen/settings_load.h"
#include "ice/dispatcher.h"
#include "ice/ev_chip_data.h"
#include "ice/ev_link.h"
#include "ice/ev_program.h"
#include "ice/fpga_config.h"
#include "ice/hardware_values.h"
#include "ice/port_access.h"
#include "ice/usb_link.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"
#include "services/paths.h"
#include "services/shell_services.h"

// Brings an E.V. board from power-up to a state in which the debugger can use it.
// Ice_Ev_Connect_Board configures the FPGA, tests EPP and power, resets the chip, reads where it
// stands, identifies the board and finally sends the control bits. Type 17 boards need a chip
// bitstream loaded first and are then read directly; the others are examined with injected
// instructions that find the board generation. g_EvControl is collected across these steps and
// sent at the end, and g_IceActive is set last. Ice_Ev_Check_Run_State also serves every later
// stop.
int g_EppState = 0;
int g_EvControl = 0;
int g_SwBreaksAllowed = 0;
int g_EvAltBreak = 0;
int g_EvSingleBreak = 0;
int g_EvHasRegBreak = 0;
int g_EvStopPending = 0;

namespace {

constexpr unsigned kQuestion = MB_OK | MB_ICONQUESTION;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint32_t typeFeatures()
{
    // A negative type becomes a huge index in the cast, so the one size test covers both ends and
    // yields no features.
    const auto type = static_cast<std::size_t>(g_EvType);
    return type < g_EvTypeTable.size() ? g_EvTypeTable[type].features : 0;
}

void eppBegin()
{
    for (int v : {0x0D, 0x0C})
        Ice_Out_Control(v);
    Ice_Out_Data(0x40);
    for (int v : {0x06, 0x07, 0x04})
        Ice_Out_Control(v);
}

void eppEnd()
{
    // Both outcomes of the EPP test end here; the closing zero dword matches the one
    // Ice_Detect_Epp sends before it starts.
    Ice_Out_Data(0xEE);
    Ice_Out_Control(0);
    Ice_Out_Control(0x04);
    Ice_Send_Dword(0);
}

std::string baseName(const std::string& path)
{
    // Both slash kinds end a folder, and only the last extension is cut: "A/B.x.BIT" gives "B.x".
    std::string name = path.substr(path.find_last_of("/\\") == std::string::npos
                                       ? 0
                                       : path.find_last_of("/\\") + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool lsUsbChip()
{
    for (const char* name : {"KVXR5301", "KVXR5302", "KVXR5303", "KVXR5304"})
        if (g_ChipName == name)
            return true;
    return false;
}

// Chooses the chip bitstream of a command-mode board and loads it into the E.V. FPGA.
int chipBitstream()
{
    // With g_IceMarkerFile set, g_EvBitWanted is used as it stands and the search for a bitstream
    // is skipped.
    if (!g_IceMarkerFile) {
        // Only the writer command names a bitstream; every other chip's bitstream is named for
        // the chip.
        const std::string base = g_EvBitWanted.empty() ? g_ChipName : baseName(g_EvBitWanted);
        const char* folder = "BIT_FILE";
        if (Ice_Is_Model(Ice_Model_Board_Ids(5)))
            folder = "BIT_FILE/Orin";
        else if (Ice_Is_Model(Ice_Model_Board_Ids(2)) || Ice_Is_Model(Ice_Model_Board_Ids(3)) ||
                 Ice_Is_Model(Ice_Model_Board_Ids(4)))
            folder = "BIT_FILE/Tamo_Plus";
        else if (Ice_Is_Model(Ice_Model_Board_Ids(1)))
            folder = "BIT_FILE/Tamo_Plus2";
        g_EvBitWanted = Ide_Program_Path(folder, base, ".BIT");
        if (!Ide_File_Exists(g_EvBitWanted)) {
            std::string text = "ICE does not support " + g_ChipName + " chip function!!";
            const std::pair<const char*, std::string> found[] = {
                {"BIT_FILE",
                 lsUsbChip() ? "Please use KVXICEQ7-LS-USB to emulate " + g_ChipName +
                                   " function!!"
                 : g_ChipName == "TQ4N_TEST"
                     ? std::string("Please use KVXICEQ7 to Execute Vesk Writer function!!")
                     : "Please use KVXICEQ7 to emulate " + g_ChipName + " function!!"},
                {"BIT_FILE/Orin", "Please use KVXICEQ7-FS-USB-V1 to emulate " + g_ChipName +
                                      " function!!"},
                {"BIT_FILE/Tamo_Plus",
                 "Please use KVXICEQ7 Plus to emulate " + g_ChipName + " function!!"},
                {"BIT_FILE/Tamo_Plus2",
                 "Please use KVXICEQ7 Plus II to emulate " + g_ChipName + " function!!"},
            };
            // The other folders are searched only to word the message: a bitstream found there
            // means that another board supports the chip. When several folders hold one, the last
            // match decides the text.
            for (const auto& [sub, message] : found)
                if (Ide_File_Exists(Ide_Program_Path(sub, base, ".BIT")))
                    text = message;
            Ide_Message_Box(text, kQuestion);
            return 0;
        }
    }
    // The question is put once; after a yes g_LsUsbGroupLoaded suppresses it. Any other answer
    // ends the connect before anything is loaded.
    if (!g_LsUsbGroupLoaded && lsUsbChip()) {
        if (Ide_Message_Box("Please Confirm the ICE Type is KVXICEQ7-LS-USB!!",
                            MB_YESNO | MB_ICONQUESTION) != IDYES)
            return 0;
        g_LsUsbGroupLoaded = 1;
    }
    // A failed load is tried a second time before the connect gives up; the second call is skipped
    // when the first succeeds.
    if (Ice_Ev_Load_Chip_Fpga() || Ice_Ev_Load_Chip_Fpga())
        return 1;
    Ide_Message_Box("EV configure fail!!", kQuestion);
    return 0;
}

std::uint32_t pcHighMask()
{
    const std::uint32_t rom = g_RomSizePtr != nullptr ? *g_RomSizePtr : 0;
    // The mask covers the high byte of the last ROM address: a size of 0x2000 gives 0x1F. With no
    // size, or one up to 256, it falls back to 0x0F.
    return rom > 256 ? ((rom - 1) >> 8) & 0xFF : 0x0F;
}

void refreshBank()
{
    g_IceBankBase = static_cast<std::uint32_t>((g_EvReg87 & g_RamBankMask) * 256);
}

int runStateCommandMode()
{
    // On a printer port the board is probed first, so a dead link is reported as such and not
    // taken for a sleeping chip.
    if (!g_UsbInUse && Ice_Probe_Kind(g_DataPort) < 0) {
        Ice_Fail("CPU can't spool !!!", kQuestion);
        return 0;
    }
    auto query = [](int waitFlags) {
        Ice_Strobe(5, 7, 0);
        Ice_Strobe(7, 2, 0);
        Ice_Strobe(6, -1, 0);
        return Ice_Strobe(4, -1, waitFlags) != 0;
    };
    if (!query(kStrobeWaitClear | 1)) {
        Ide_Message_Box("The ICE will wake up the chip !!", MB_OK | MB_ICONINFORMATION);
        // The first query failed, so the chip is taken to be asleep. The wake command is flushed
        // before the 1 ms wait, and the same query then decides whether it worked.
        Ice_Send_Command(7, 0x12, -1, -1);
        Ice_Flush();
        sleepMs(1);
        if (!query(kStrobeWaitClear | 1)) {
            Ice_Fail("CPU can't wakeup !!!", kQuestion);
            return 0;
        }
        sleepMs(10);
    }
    if (!query(kStrobeWaitSet)) {
        Ice_Fail("The uC has sleep, User must wakeup it.", kQuestion);
        return 0;
    }
    // Each event bit that is handled is collected in ack and written back to 0x8004 in one go. Bit
    // 0x04 on a chip without STACK_LIMIT is neither shown nor acknowledged.
    const int events = static_cast<int>(Ice_Ev_Exec_Read(0x8005) & 0xFF);
    g_EvStopPending = 0;
    int ack = 0;
    if (events & 0x01) {
        Ide_Message_Box("Stack overflow/underflow, unmatch call/return pair.",
                        MB_OK | MB_ICONINFORMATION);
        g_DebugReady = 0;
        g_EvStopPending = 1;
        ack |= 0x01;
    }
    // This event resets the board but leaves no stop pending, so the state is still read below and
    // the function can return 1.
    if (events & 0x02) {
        ack |= 0x02;
        Ice_Ev_Reset();
    }
    if ((events & 0x04) && g_ChipCaps.STACK_LIMIT) {
        Ide_Message_Box("The STKP bit2 of this version can't be clear.", MB_OK | MB_ICONINFORMATION);
        g_DebugReady = 0;
        g_EvStopPending = 1;
        ack |= 0x04;
    }
    if (ack)
        Ice_Ev_Exec_Write(0x8004, static_cast<std::uint8_t>(ack));
    g_IcePc = (Ice_Ev_Exec_Read(0x8002) & 0xFF) +
              256 * (Ice_Ev_Exec_Read(0x8003) & pcHighMask());
    // The PC is remembered as the chip reported it, before the step back below. After a stack stop
    // the two differ by one, which makes Ice_Ev_Restore_State write the PC.
    g_EvLastStopPc = g_IcePc;
    g_IceAcc = static_cast<int>(Ice_Ev_Exec_Read(0x8000) & 0xFF);
    g_EvReg87 = static_cast<int>(Ice_Ev_Exec_Read(0x87) & 0xFF);
    g_IceRam[0x87] = g_EvReg87;
    refreshBank();
    // A stack event steps the PC back by one, from 0x124 to 0x123, and returns 0 although the link
    // works.
    if (g_EvStopPending) {
        g_IcePc -= 1;
        return 0;
    }
    return 1;
}

std::uint32_t read7(int n)
{
    Ice_Strobe(5, 7, 0);
    Ice_Strobe(7, n, 0);
    return Ice_Strobe(6, -1, kStrobeToIdle | 4) & 0xFFFF;
}

int runStateOther()
{
    int state = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const int lines = (Ice_In_Status() >> 5) & 3;
        if (pass == 0) {
            // The two status lines give the state: 0 becomes 5, 1 becomes 2, 2 becomes 3 and 3
            // becomes 0. States 2 and 3 still count as 0 when status bit 0x10 is set.
            state = lines == 0 ? 5 : lines == 3 ? 0 : lines == 1 ? 2 : 3;
            if ((state == 2 || state == 3) && Ice_Wait_Status_Set(0x10, 0))
                state = 0;
        }
        // State 0 with bit 0x10 set is a chip that answers, and its PC is read at once. Without
        // the bit the state becomes 6, so the second pass goes on to the wake-up.
        if (state == 0) {
            if (Ice_Wait_Status_Set(0x10, 0)) {
                g_IcePc = read7(2);
                break;
            }
            state = 6;
        }
        if (pass == 0) {
            Ide_Message_Box("The ICE will wake up the chip !!", MB_OK | MB_ICONINFORMATION);
            continue;
        }
        const std::uint32_t a = read7(18);
        if (!Ice_Wait_Status_Set(0x10, 0)) {
            char text[64];
            std::snprintf(text, sizeof text, "Chip can't wakeup at %X !!!", a);
            Ice_Fail(text, kQuestion);
            return 0;
        }
        const std::uint32_t pc = read7(2);
        // The step back by one near the end of the function applies here too. Adding 1 first
        // cancels it: a PC of 0x20 becomes 0x21 and ends as 0x20.
        g_IcePc = ((state == 3 || state == 5) && g_BoardGeneration == 1) ? pc + 1 : pc;
        Ide_Message_Box("Wake up the chip !!!", MB_OK | MB_ICONINFORMATION);
    }
    unsigned acc = 0;
    // The accumulator has to be fetched first, because each register read below loads its own
    // value into it.
    if (!Ice_Ev_Spool({0x2FCE}, &acc))
        return 0;
    g_IceAcc = static_cast<int>(acc);
    // Ice_Ev_Read_Reg asks the chip itself. Ice_Ev_Read_Data_Byte would return the old host copies
    // of these two registers, which are just being refreshed here.
    const int r86 = Ice_Ev_Read_Reg(0x86);
    const int r87 = Ice_Ev_Read_Reg(0x87);
    if (r86 < 0 || r87 < 0)
        return 0;
    g_EvReg86 = g_IceRam[0x86] = r86;
    g_EvReg87 = g_IceRam[0x87] = r87;
    g_EvBankSelected = r87;
    refreshBank();
    // At address 8 the PC is kept and the return address on the chip's stack is stepped back
    // instead. At address 0 nothing is changed, so the PC cannot wrap below zero.
    if (g_IcePc == 8) {
        const int stkp = Ice_Ev_Read_Reg(0xDF);
        // The entry after the stack pointer is used: a pointer of 7 gives 0xE0 + 2 * 8, the pair
        // 0xF0 and 0xF1. Results below 0xF0 are left alone, as is a failed read of the pointer.
        const int slot = 0xE0 + 2 * ((stkp + 1) & 15);
        if (stkp >= 0 && slot >= 0xF0) {
            const int value = Ice_Ev_Read_Reg(slot) + 256 * Ice_Ev_Read_Reg(slot + 1) - 1;
            Ice_Ev_Write_Reg(slot, value & 0xFF);
            Ice_Ev_Write_Reg(slot + 1, (value >> 8) & 0xFF);
        }
    } else if (g_IcePc != 0) {
        g_IcePc -= 1;
    }
    return 1;
}

void identifyType17()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // RAM gets random bytes. Indexes from 0x80 on are moved up by 0x80, so 0x80 lands at 0x100 and
    // the registers between 0x80 and 0xFF are skipped.
    for (int i = 0; i < g_RamSize; ++i)
        Ice_Ev_Exec_Write(static_cast<std::uint32_t>(i < 0x80 ? i : i + 0x80),
                          static_cast<std::uint8_t>(std::rand()));
    const kvx::ChipCapabilities& caps = g_ChipCaps;
    for (int r : {0xAE, 0xB1, 0xB2, 0xB3, 0xB8, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5})
        Ice_Ev_Exec_Write(static_cast<std::uint32_t>(r), 0);
    if (!caps.Instead_P6)
        Ice_Ev_Exec_Write(0xC6, 0);
    for (int r : {0xC8, 0xC9, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xE0, 0xE1, 0xE2, 0xE3,
                  0xE4, 0xE5})
        Ice_Ev_Exec_Write(static_cast<std::uint32_t>(r), 0);
    if (caps.PullUp_P0)
        Ice_Ev_Exec_Write(0xE0, 0xFF);
    // The pull-up writes follow the clearing of the same registers above, which would otherwise
    // undo them. When both P0 capabilities are set, this one is written last and 0xE0 ends as 1.
    if (caps.PullUp_P00)
        Ice_Ev_Exec_Write(0xE0, 1);
    if (caps.PullUp_P54)
        Ice_Ev_Exec_Write(0xE5, 0x10);
    Ice_Ev_Exec_Write(0xE9, 0);
    for (int r = 0xF0; r <= 0xFF; ++r)
        Ice_Ev_Exec_Write(static_cast<std::uint32_t>(r), 0xFF);
    g_IcePc = caps.ORG0_LIMIT ? 1 : 0;
    // No last stop is recorded, so the next Ice_Ev_Restore_State writes the start PC to the chip
    // even if it equals an earlier stop.
    g_EvLastStopPc = -1;
}

// The generation probe of the boards before the command-mode design: 0 when the link failed.
int generationProbe()
{
    const int bf = Ice_Ev_Read_Reg(0xBF);
    // Register 0xBF is inverted to see whether it can be written. If it keeps its value the board
    // is of generation 1 to 3; if it changes, the generation is 4 or higher.
    if (bf < 0 || !Ice_Ev_Write_Reg(0xBF, bf ^ 0xFF))
        return 0;
    const int bfAfter = Ice_Ev_Read_Reg(0xBF);
    if (bfAfter < 0)
        return 0;
    if (bfAfter == bf) {
        const int b9 = Ice_Ev_Read_Reg(0xB9);
        if (b9 < 0 || !Ice_Ev_Write_Reg(0xB9, b9 ^ 0xFF))
            return 0;
        const int b9After = Ice_Ev_Read_Reg(0xB9);
        if (b9After < 0)
            return 0;
        // The same test on 0xB9 separates generation 1, where it does not change, from 2 and 3,
        // which bit 0x10 of register 0xCA tells apart. A register that did change gets its old
        // value back.
        if (b9After == b9) {
            g_BoardGeneration = 1;
        } else {
            Ice_Ev_Write_Reg(0xB9, b9);
            const int ca = Ice_Ev_Read_Reg(0xCA);
            if (ca < 0)
                return 0;
            g_BoardGeneration = (ca & 0x10) ? 2 : 3;
        }
        return kvx::evCheckIceVersion(0);
    }
    Ice_Ev_Write_Reg(0xBF, bf);
    const int af = Ice_Ev_Read_Reg(0xAF);
    if (af < 0)
        return 0;
    // Generation 7 stands for a code that is not in the table; a match at index k gives 4 + k, so
    // index 2 means generation 6.
    g_BoardGeneration = 7;
    for (std::size_t k = 0; k < kvx::hw::kGenerationCodes.size(); ++k)
        if (af == kvx::hw::kGenerationCodes[k])
            g_BoardGeneration = 4 + static_cast<int>(k);
    // Only generations from 6 up count as newer boards for the version check. A failed check makes
    // the whole identification fail.
    const int ok = kvx::evCheckIceVersion(g_BoardGeneration >= 6 ? 1 : 0);
    g_EvControl |= 1;
    return ok;
}

// One spool of words, or the same words queued for the bridge's batch.
bool spoolOrBatch(std::initializer_list<std::uint16_t> words)
{
    // Over the bridge the words are only queued, so true does not yet mean they ran; the outcome
    // comes from Ice_Usb_Batch_End. A false can come only from the printer port, so no half-filled
    // batch is left behind by an early return.
    if (g_UsbInUse) {
        for (std::uint16_t w : words)
            Ice_Usb_Batch_Word(w);
        return true;
    }
    return Ice_Ev_Spool(words, nullptr) != 0;
}

// The chip's initial register values and its register masks, from the chip description.
bool loadChipRegisters()
{
    std::array<std::uint32_t, kSmovTableSize> table{};
    std::vector<std::uint32_t> list;
    if (!Chip_Build_Smov_Table(table.data(), list))
        return false;
    // The bit is only collected here; Ice_Ev_Connect_Board sends it to the board after the
    // identification.
    if (g_BoardGeneration >= 4 && !(table[0x71] & 1))
        g_EvControl |= 2;
    // The list is pairs (register, value) ended by register 0; it never holds more than its
    // limit, whatever the description gave.
    const std::size_t end = std::min<std::size_t>(list.size(), 2 * kSmovListLimit);
    // Testing i + 1 stops before a lone last entry, so a list of odd length is not read past its
    // end.
    for (std::size_t i = 0; i + 1 < end && list[i] != 0; i += 2) {
        const auto r = static_cast<std::uint16_t>(list[i] & 0xFF);
        const auto v = static_cast<std::uint16_t>(list[i + 1] & 0xFF);
        // The register's mask is set to 0xFF first, then the value is written. The loop over the
        // table afterwards sets the masks that stay.
        if (!spoolOrBatch({0x2DFF, static_cast<std::uint16_t>(0x0100 + r),
                           static_cast<std::uint16_t>(0x2D00 + v),
                           static_cast<std::uint16_t>(0x2F00 + r)}))
            return false;
    }
    std::int64_t previous = -1;
    for (int slot = 0; slot < kSmovTableSize; ++slot) {
        const std::uint32_t entry = table[static_cast<std::size_t>(slot)];
        if (entry == 0xFFFFFFFFu)
            continue;
        // The value remains in the accumulator between slots, so it is loaded only when it
        // changes: entries 0xFF, 0xFF, 0x0F need two loads. The start value -1 equals no entry and
        // forces the first one.
        if (static_cast<std::int64_t>(entry) != previous &&
            !spoolOrBatch({static_cast<std::uint16_t>(0x2D00 + (entry & 0xFF))}))
            return false;
        previous = entry;
        if (!spoolOrBatch({static_cast<std::uint16_t>(0x0100 + slot)}))
            return false;
    }
    // The queued words run here, and this is where the bridge reports a failure of any of them.
    return !g_UsbInUse || Ice_Usb_Batch_End();
}

}  // namespace

int Ice_Detect_Epp()
{
    if (!(g_IceModelFlags & 0x500))
        return 0;
    // The test runs once: 1 means EPP works, -1 that it failed or was ruled out, and both are kept
    // until g_EppState is cleared.
    if (g_EppState != 0)
        return g_EppState > 0 ? 1 : 0;
    Ice_Send_Dword(0);
    Ice_Send_Command(31, 0, -1, -1);
    eppBegin();
    for (std::uint8_t expected : kvx::hw::kEppStepStatus) {
        // The top three status bits have to match the expected value at each step; the write to
        // the EPP data register at base + 4 then moves on to the next one.
        if ((Ice_Read_Status() & 0xE0) != expected) {
            eppEnd();
            g_EppState = -1;
            return 0;
        }
        g_PortAccess.writeByte(g_DataPort + 4, 0);
    }
    g_EppState = 1;
    eppEnd();
    return 1;
}

int Ice_Ev_Set_Lcd_Mode()
{
    const int code = g_LcdBits <= 3 ? 1 : g_LcdBits == 4 ? 2 : g_LcdBits == 5 ? 3 : 0;
    Ice_Send_Command(22, 0, 1, code);
    return kvx::evPowerCheck(0);
}

int Ice_Ev_Check_Run_State()
{
    // A result of 0 can mean a lost link or a pending stack stop, so Ice_Ev_Connect_Board gives up
    // only when g_StopRequest is set as well.
    return g_EvType == 17 ? runStateCommandMode() : runStateOther();
}

int Ice_Ev_Check_Board()
{
    const int cls = g_EvChipClass;
    const int gen = g_BoardGeneration;
    const std::string chip = g_ChipName;
    auto say = [](const std::string& text, unsigned type = kQuestion) {
        Ide_Message_Box(text, type);
    };
    // A return of 1 lets the connect go on, even after a message. Chips of class 0 pass on every
    // generation; below generation 4 they only get the advice to update.
    if (cls == 0) {
        if (gen < 4)
            say("Please update E.V. board to TQ4M");
        return 1;
    }
    if (gen >= 4) {
        say("Please use old E.V. board (TQ4K) for old chip");
        return 0;
    }
    if (gen == 0) {
        Ice_Fail("The E.V. Chip is too older !!!", kQuestion);
        return 0;
    }
    // These classes run on generations 1 and 2: class 5 passes on both and is refused on 3, which
    // takes classes 3 and 11.
    const bool plain = cls == 2 || (cls >= 4 && cls <= 8);
    if (gen == 1) {
        if (plain || cls == 10)
            return 1;
        Ice_Fail("Please use newer E.V. to emulate " + chip + " !!!", kQuestion);
        return 0;
    }
    // On generations 2 and 3 these classes get a message but are not refused.
    if (cls == 1 || cls == 9 || cls == 10) {
        say("Please use other E.V. to emulate " + chip + " !!!");
        return 1;
    }
    if (gen == 2) {
        if (plain)
            return 1;
        if (cls == 11) {
            say("GREEN switch be disabled !!!", MB_OK | MB_ICONINFORMATION);
            return 1;
        }
        Ice_Fail("Please adjuest GREEN switch to enable !!!", kQuestion);
        return 0;
    }
    if (cls == 3 || cls == 11)
        return 1;
    Ice_Fail("Please adjuest GREEN switch to disable !!!", kQuestion);
    return 0;
}

int Ice_Ev_Identify_Board()
{
    if (g_EvType == 17) {
        identifyType17();
        return 1;
    }
    g_BoardGeneration = 1;
    unsigned acc = 0;
    if (!Ice_Ev_Spool({0x2FCE}, &acc))
        return 0;
    g_IceAcc = static_cast<int>(acc);
    // Each test byte is loaded into the accumulator and handed back through 0xCE. A mismatch means
    // the chip does not execute injected words, and everything below depends on that.
    for (std::uint8_t t : kvx::hw::kEvLoopbackBytes) {
        unsigned back = 0;
        if (!Ice_Ev_Spool({static_cast<std::uint16_t>(0x2D00 + t), 0x2FCE}, &back))
            return 0;
        if (back != t) {
            Ice_Fail("The E.V. Chip run fail !!!", kQuestion);
            return 0;
        }
    }
    // The 0xFF loaded here stays in the accumulator for both loops, so they inject only the words
    // that use it. A word that changes the accumulator in between would break them.
    if (!Ice_Ev_Spool({0x2DFF}, nullptr))
        return 0;
    for (int n = 0; n < 256; ++n)
        if (!Ice_Ev_Spool({static_cast<std::uint16_t>(0x0100 + n)}, nullptr))
            return 0;
    for (int r = 0xF0; r <= 0xFF; ++r)
        if (!Ice_Ev_Spool({static_cast<std::uint16_t>(0x2F00 + r)}, nullptr))
            return 0;
    if (!generationProbe())
        return 0;
    // Without a chip name there is nothing to compare or set up, so the board counts as identified
    // with its generation alone.
    if (g_ChipName.empty())
        return 1;
    // From generation 4 on, 0xC7 clears bits 3 to 5 of the register and keeps the rest: 0xFF
    // becomes 0xC7. Older boards get 0.
    Ice_Ev_Write_Data_Byte(0x86, g_BoardGeneration < 4 ? 0 : (g_EvReg86 & 0xC7));
    Ice_Ev_Write_Data_Byte(0x87, 0);
    if (!Ice_Ev_Check_Board())
        return 0;
    if (!loadChipRegisters())
        return 0;
    if (g_BoardGeneration == 4)
        Ide_Message_Box("The E.V. board of TQ4M is too older,\nplease update it !", kQuestion);
    return 1;
}

int Ice_Ev_Connect_Board()
{
    g_IceActive = 0;
    if (!Ice_Ev_Configure_Fpga())
        return 0;
    Ice_Detect_Epp();
    // Types with this feature need no further set-up. They return success with g_IceActive still
    // 0, so the break unit reset in the dispatcher sends nothing to them.
    if (typeFeatures() & 0x08)
        return 1;
    if (!Ice_Ev_Set_Lcd_Mode()) {
        Ide_Message_Box("The E.V. board can't detect power !!!", kQuestion);
        return 0;
    }
    Ice_Send_Command(22, 0, 0x30, 0);
    Ice_Send_Command(22, 0, 0x40, 0x10);
    if (g_EvType == 17) {
        // What is queued goes out before g_EvCmdMode changes. EPP is then ruled out, and the
        // bitstream is loaded before the reset below.
        Ice_Flush();
        g_EvCmdMode = 1;
        g_EppState = -1;
        g_IceLoadMode = 2;
        if (!chipBitstream())
            return 0;
    } else {
        g_EvCmdMode = 0;
    }
    if (!Ice_Ev_Reset())
        return 0;
    // The control bits start afresh here and must do so before the identification, which adds bit
    // 1 and bit 2 to them. Software break mode 1 alone sets bit 4, while any mode other than 0
    // allows break words.
    g_EvControl = g_SwBreakMode == 1 ? 4 : 0;
    g_SwBreaksAllowed = g_SwBreakMode != 0 ? 1 : 0;
    if (!Ice_Ev_Check_Run_State() && g_StopRequest)
        return 0;
    if (!Ice_Ev_Identify_Board())
        return 0;
    const std::uint32_t features = typeFeatures();
    g_EvAltBreak = (features & 0x10) ? 1 : 0;
    g_EvSingleBreak = (features & 0x02) ? 1 : 0;
    g_EvHasRegBreak = (features & 0x04) ? 1 : 0;
    // Sent only now, when the collected bits are complete: mode 1 on a generation 5 board gives 5,
    // or 7 when the chip description adds bit 2.
    Ice_Send_Command(22, 0, 0x10, g_EvControl);
    Ice_Send_Command(17, 0, 0, 0);
    g_IceActive = 1;
    return 1;
}

int Ice_Ev_Connect()
{
    return Ice_Ev_Connect_Board();
}

namespace kvx {

int evPowerCheck(int fromMenu)
{
    const int power = g_EvPowerMode == 1 ? 0x80 : g_EvPowerMode == 2 ? 0xC0 : 0;
    // A clock range of 1 gives 0x80 and 8 gives 0x01, while 0 shifts the bit out of the byte and
    // gives 0. The clamp keeps the shift within 0 to 8.
    const int range = (0x100 >> std::clamp(g_EvClockRange, 0, 8)) & 0xFF;
    auto send = [](int p, int value, int r) {
        Ice_Out_Data(26);
        Ice_Out_Control(5);
        Ice_Out_Data(p);
        Ice_Out_Control(7);
        Ice_Out_Data(value);
        Ice_Out_Control(6);
        Ice_Out_Data(r);
        Ice_Out_Control(4);
    };
    send(power, g_EvClockValue & 0xFF, range);
    Ice_In_Status();
    Ice_Flush();
    sleepMs(30);
    // Status bit 0x20, read 30 ms after the settings were sent, shows that the board has power.
    if (Ice_In_Status() & 0x20)
        return 1;
    if (g_EvPowerMode == 0) {
        // With external power selected, the menu may store the choice before the supply is
        // connected, so a missing supply is an error only during a connect.
        if (fromMenu)
            return 1;
        Ide_Message_Box("Please send power to E.V. board,\nor from MENU to select ICE power.",
                        kQuestion);
        return 0;
    }
    // The board's supply is switched off again when the power does not come up. Only the menu
    // explains this here, as the connect shows its own message when it gets the 0.
    send(0, g_EvClockValue & 0xFF, range);
    Ice_Flush();
    if (fromMenu)
        Ide_Message_Box("The E.V. board waste too much current,\n      so force close power.",
                        kQuestion);
    return 0;
}

int evCheckIceVersion(int newer)
{
    if (!g_LastBuildResult)
        return 1;
    if (g_BuiltForOldIce) {
        // A program built for an older ICE also runs on a newer board, but the extra words
        // injected for old ones are no longer wanted, so the flag is dropped.
        if (newer)
            g_BuiltForOldIce = 0;
        return 1;
    }
    if (!newer) {
        // A newer program on an older board is refused. g_IceVersion 0 selects the old board for
        // the next assembly, and clearing g_LastBuildResult makes the next check pass until there
        // is a new build.
        g_BuiltForOldIce = 1;
        g_IceVersion = 0;
        Ide_Message_Box("The Assembly is newer than ICE board,\n  please re-Assembly again !",
                        kQuestion);
        g_LastBuildResult = 0;
        return 0;
    }
    return 1;
}

void evApplySwBreakMode()
{
    // Only bit 4 changes, so the bits found by the identification survive a change of the setting.
    // g_SwBreaksAllowed keeps the value latched at the connect.
    if (g_SwBreakMode == 1)
        g_EvControl |= 4;
    else
        g_EvControl &= ~4;
    Ice_Send_Command(22, 0, 0x10, g_EvControl);
}

void resetEvConnect()
{
    g_EppState = 0;
    g_EvControl = 0;
    g_SwBreaksAllowed = 0;
    g_EvAltBreak = 0;
    g_EvSingleBreak = 0;
    g_EvHasRegBreak = 0;
    g_EvStopPending = 0;
}

}  // namespace kvx
