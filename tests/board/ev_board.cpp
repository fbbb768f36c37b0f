// The E.V.-board model's printer-port side: the command machine latched by control-register
// phases, the status nibbles it answers, program-RAM access modes and the ICE FPGA's pins.
#include "board/ev_board.h"

#include "ice/hardware_values.h"

namespace kvx::board {

namespace {

int designTypeOfRow(int row) { return row == 9 ? 0 : row == 8 ? 1 : 17; }
int lineFlagsOfRow(int row) { return row == 9 ? 0x200 : 0x300; }

std::uint32_t threeBytes(int a, int b, int c)
{
    return std::uint32_t(a & 0xFF) | std::uint32_t(b & 0xFF) << 8 | std::uint32_t(c & 0xFF) << 16;
}

}  // namespace

EvBoard::EvBoard(EvBoardConfig config)
    : cfg(config), designType(designTypeOfRow(config.modelRow)),
      lineFlags(lineFlagsOfRow(config.modelRow)), cpu(std::make_unique<InjectionCpu>())
{
    const bool wordWide = commandMode();
    bankSize = wordWide ? 0x20000 : 0x80000;
    const int banks = wordWide ? 1 : 4;
    banksFitted = cfg.ramBanks < 0 || cfg.ramBanks > banks ? banks : cfg.ramBanks;
    ram.assign(std::size_t(bankSize) * banks, 0);
    icePreloaded = cfg.iceFpgaConfigured;
    evPreloaded = cfg.evFpgaConfigured || !commandMode();
    tap.configured = icePreloaded;
    resetChip();
}

EvBoard::~EvBoard() = default;

void EvBoard::setCpu(std::unique_ptr<BoardCpu> newCpu) { cpu = std::move(newCpu); }

std::uint16_t EvBoard::designIdWord() const
{
    return designType == 17 ? 0x8822 : designType == 1 ? 0x8811 : 0x8802;
}

bool EvBoard::isSilent() const { return faults.silent; }

// ---- lines --------------------------------------------------------------------------------

void EvBoard::dataWritten(std::uint8_t value)
{
    const std::uint8_t old = data;
    data = value;
    watchConfigLines(old, control);
    if (!iceFpgaDone())
        return;
    const std::uint8_t changed = old ^ value;
    // Six rising edges of data line 6 inside a command phase form the mode sequences of the
    // designs without single-command access.
    if (phase == 5 && (changed & 0x40) && (value & 0x40)) {
        ++bit6Pulses;
        if (readout && !commandMode() && bit6Pulses >= 6) {
            readout = false;
            // A read-out ended: one flipped pass used up, as the command-mode design counts it.
            if (faults.flipCount > 0)
                --faults.flipCount;
        }
    }
    // A raw download strobes each byte by a change of data line 7: the last change wins.
    if (rawMode && (changed & 0x80)) {
        if (phase == 5) {
            rawLowByte = value;
            rawLow = true;
        } else if (phase == 6) {
            rawHighByte = value;
            rawHigh = true;
        }
    }
}

void EvBoard::controlWritten(std::uint8_t value)
{
    const std::uint8_t old = control;
    control = value;
    watchConfigLines(data, old);
    if (old == 0x0D && value == 0x0C)
        eppStep = 0;
    else if (value == 0)
        eppStep = -1;
    if (!iceFpgaDone())
        return;
    // Every write of 5 starts a cycle (a repeated 5 latches the command again); 7, 6 and 4 count
    // only in this order. Any other value leaves the cycle.
    switch (value) {
    case 5: phase5(); phase = 5; break;
    case 7: if (phase == 5) { phase = 7; phase7(); } else phase = 0; break;
    case 6: if (phase == 7) { phase = 6; phase6(); } else phase = 0; break;
    case 4: if (phase == 6) { phase = 4; phase4(); } else if (phase != 4) phase = 0; break;
    default: phase = 0; break;
    }
}

void EvBoard::eppWritten(std::uint8_t byte)
{
    if (eppStep >= 0) {
        eppStep = eppStep + 1 >= 3 ? -1 : eppStep + 1;
        return;
    }
    if (eppTransfer && takesDownloadByte(bytePtr))
        setRamByte(bytePtr, byte);
    if (eppTransfer)
        ++bytePtr;
}

std::uint8_t EvBoard::wiredStatus() const
{
    const auto& wiring = hw::kModelWirings[cfg.modelRow][0];
    std::uint8_t s = 0;
    for (int k = 0; k < 3; ++k)
        if (hw::wiredLineHigh(wiring[k], data & 0x7F))
            s |= std::uint8_t(0x10 << k);
    if (!tap.tdo())
        s |= 0x80;
    return s;
}

std::uint8_t EvBoard::status()
{
    if (isSilent())
        return 0xFF;
    const std::uint8_t pin = std::uint8_t(configPin() << 3);
    // The hard-wired lines and the JTAG output show while the FPGA holds no design, and whenever
    // the control register is outside the command phases (the line probe and the JTAG walks run
    // with control 0).
    if (!iceFpgaDone() || control < 4 || control > 7)
        return wiredStatus() | pin;
    return std::uint8_t(((answerNibble() ^ 8) << 4) | pin);
}

int EvBoard::answerNibble() const
{
    if (eppStep >= 0)
        return cfg.eppCapable ? hw::kEppStepStatus[eppStep] >> 4 : 0x1;
    if (readout) {
        static constexpr int kNibbleOfPhase[8] = {0, 0, 0, 0, 3, 0, 2, 1};
        const std::uint16_t word = programWord(readoutWord);
        const bool flip = faults.flipWord == std::int64_t(readoutWord) && faults.flipCount != 0;
        const std::uint16_t seen = flip ? std::uint16_t(word ^ (1u << faults.flipBit)) : word;
        return (seen >> (4 * kNibbleOfPhase[control & 7])) & 0xF;
    }
    switch (show) {
    case Show::Single: return int(shown & 0xF);
    case Show::Value: return int(shown >> (4 * (data & 7))) & 0xF;
    case Show::LineCheck: return hw::evLineCheckNibble(data >> 4, data & 0xF);
    case Show::Flags: break;
    }
    return flagsNibble();
}

// The idle lines: bit 0 the chip is stopped and ready, bit 1 power (and awake), bit 2 awake,
// bit 3 the chip sleeps. A few commands turn one line to their own answer: the power setting
// shows the power line alone, the cycle-counter clear (command 9 with 0x20) shows on bit 2
// whether the board reset the chip on its own, the command-mode design's run-state query shows
// a sleeping chip on bit 1, and the E.V. FPGA set-up shows its erase, ready and done lines.
int EvBoard::flagsNibble() const
{
    const bool powered = powerByte == 0 ? cfg.userPower : !cfg.overCurrent;
    const bool awake = chipAnswers() && !chip.sleeping;
    const bool stopped = chipAnswers() && !isRunning && !inReset && !faults.chipNoClock;
    if (evConfigPhase == 1)
        return 0;
    if (evConfigPhase == 2)
        return 1 | (evFpgaDone() ? 4 : 0);
    if (last.cmd == 26)
        return (stopped ? 1 : 0) | (powered ? 2 : 0);
    if (last.cmd == 9 && last.d1 == 0x20)
        return (stopped ? 1 : 0) | (powered ? 2 : 0) | (faults.boardWasReset ? 4 : 0) |
               (chip.sleeping ? 8 : 0);
    if (commandMode() && last.cmd == 7 && last.d1 == 2)
        return (stopped ? 1 : 0) | (chip.sleeping ? 2 : 0);
    return (stopped ? 1 : 0) | (powered && awake ? 2 : 0) | (awake ? 4 : 0) |
           (chip.sleeping ? 8 : 0);
}

bool EvBoard::chipAnswers() const
{
    const bool powered = powerByte == 0 ? cfg.userPower : !cfg.overCurrent;
    return powered && evFpgaDone();
}

// ---- phases -------------------------------------------------------------------------------

void EvBoard::phase5()
{
    bit6Pulses = 0;
    if (rawMode) {
        rawLow = rawHigh = false;
        return;
    }
    if (readout) {
        if (readoutAdvance)
            ++readoutWord;
        readoutAdvance = false;
    }
    cur = Cycle{data, -1, -1, -1};
    if (readout || sequential)
        return;
    // The designs without single-command access: a 4 in the command phase starts a raw download
    // whose first word follows in this very cycle; a 0 right after an address starts the
    // read-out of the word at (address + 1) / 2.
    if (!commandMode() && data == 4) {
        rawMode = true;
        rawLow = rawHigh = false;
        bytePtr = (dword + 1) & ~1u;
        return;
    }
    if (!commandMode() && data == 0 && last.cmd == 3) {
        readout = true;
        readoutWord = (dword + 1) / 2;
        readoutAdvance = false;
        return;
    }
    switch (data) {
    case 0: show = Show::LineCheck; break;
    case 7: show = Show::Single; shown = faults.resetPressed ? 4 : 0; break;
    case 9: showValue(chip.pc & 0xFFFF); break;
    case 10: showValue(tracePtr); break;
    case 22: show = Show::Single; shown = stopStatus & 0xF; break;
    default: break;
    }
}

void EvBoard::phase7()
{
    cur.d1 = data;
    if (rawMode || readout || sequential)
        return;
    const std::uint64_t counted = commandMode() ? cycles : cycles * 4;
    switch (cur.cmd) {
    case 0: showValue(icePreloaded ? designIdWord() : iceConfig.designId()); break;
    case 9:
        if (data == 1 || data == 0xC0)
            showValue(std::uint32_t(counted));
        break;
    case 22:
        if (data == 0)
            showValue(stopStatus | std::uint32_t(stopKind) << 4);
        break;
    case 7:
        if (data == 3) {
            // One injected word: bit 0 clears once the chip has executed it.
            const bool ok = chipReady();
            if (ok)
                injected(std::uint16_t(dword));
            show = Show::Single;
            shown = ok ? 6 : 7;
        } else if (data == 4) {
            resetChip();
            inReset = true;
            faults.boardWasReset = false;
            show = Show::Single;
            shown = 4;
        } else if (data == 2) {
            inReset = false;
            show = Show::Single;
            shown = chipReady() && !faults.chipNoClock ? 1 : 0;
        } else if (data == 0x12) {
            chip.sleeping = false;
        }
        break;
    default: break;
    }
}

void EvBoard::phase6()
{
    cur.d2 = data;
    if (rawMode || readout || sequential)
        return;
    if (cur.cmd == 7 && (cur.d1 == 2 || cur.d1 == 0x12))
        showValue(reportedPc());
    else if (cur.cmd == 7 && cur.d1 == 3)
        showValue(spoolResult);
    else if (cur.cmd == 1 && cur.d1 == 1)
        showValue(commandMode() ? readChipByte(dword) : injected(std::uint16_t(dword)));
}

void EvBoard::phase4()
{
    cur.d3 = data;
    if (rawMode) {
        if (rawLow && rawHigh) {
            if (takesDownloadByte(bytePtr)) {
                setRamByte(bytePtr, rawLowByte);
                setRamByte(bytePtr + 1, rawHighByte);
            }
            bytePtr += 2;
        } else if (bit6Pulses >= 6) {
            rawMode = false;
            accessMode = cur.d1 == 0x40;
        }
        return;
    }
    if (sequential) {
        if (takesDownloadByte(bytePtr)) {
            setRamByte(bytePtr, std::uint8_t(cur.cmd));
            setRamByte(bytePtr + 1, std::uint8_t(cur.d1));
        }
        bytePtr += 2;
        if (cur.d3 == (cur.d1 ^ 1))
            sequential = false;
        return;
    }
    if (readout) {
        if (commandMode() && cur.cmd == 5 && cur.d1 == hw::kEvUnlockBytes[0] &&
            cur.d2 == hw::kEvUnlockBytes[1] && cur.d3 == hw::kEvUnlockBytes[2]) {
            readout = false;
            if (faults.flipCount > 0)
                --faults.flipCount;
        } else {
            readoutAdvance = true;
        }
        return;
    }
    if (!commandMode() && bit6Pulses >= 6 && (cur.d1 == 0x40 || cur.d1 == 0x80)) {
        accessMode = cur.d1 == 0x40;
        readout = false;
        last = cur;
        return;
    }
    complete(cur);
}

// ---- completed commands -------------------------------------------------------------------

void EvBoard::complete(const Cycle& c)
{
    last = c;
    show = Show::Flags;
    if (c.cmd != 18 && c.cmd != 22)
        evConfigPhase = 0;
    switch (c.cmd) {
    case 1:
        if (c.d1 == 0) {
            if (commandMode())
                writeChipByte(dword, std::uint8_t(c.d2));
            else
                injected(std::uint16_t(dword));
        }
        break;
    case 7: command7(c.d1); break;
    case 9: command9(c.d1); break;
    case 8: regBreak = {std::uint8_t(c.d1), std::uint8_t(c.d2), std::uint8_t(c.d3)}; break;
    case 17: sawCommand17 = true; break;
    case 18:
        if (evConfigPhase == 2)
            evConfig.feedByte(std::uint8_t(c.d2));
        break;
    case 16: lastAddress = threeBytes(c.d1, c.d2, c.d3); break;
    case 23: window23 = threeBytes(c.d1, c.d2, c.d3); break;
    case 24: window24 = threeBytes(c.d1, c.d2, c.d3); break;
    case 22: case 26: case 31: completeSettings(c); break;
    case 10: case 11: case 13: case 14: case 142: case 15: case 25: completeBreaks(c); break;
    default: completeRam(c); break;
    }
}

void EvBoard::completeRam(const Cycle& c)
{
    switch (c.cmd) {
    case 2:
    case 3: {
        const std::uint32_t half = std::uint32_t(c.d2 & 0xFF) | std::uint32_t(c.d3 & 0xFF) << 8;
        dword = c.cmd == 2 ? (dword & 0xFFFF0000u) | half : (dword & 0xFFFFu) | half << 16;
        bytePtr = readBackAt = dword;
        if (!commandMode())
            showValue(readBackWord(readBackAt / 2) >> (8 * (readBackAt & 1)) & 0xFF);
        break;
    }
    case 4:
        if (commandMode()) {
            sequential = true;
            bytePtr = dword;
        }
        break;
    case 5:
        if (commandMode()) {
            const bool unlock = c.d1 == hw::kEvUnlockBytes[0] && c.d2 == hw::kEvUnlockBytes[1] &&
                                c.d3 == hw::kEvUnlockBytes[2];
            accessMode = unlock;
            if (!unlock) {
                // The read-out runs three bytes behind the address it was given.
                readout = true;
                readoutWord = (dword + 3) / 2;
                readoutAdvance = false;
            }
        }
        break;
    case 6:
        if (commandMode()) {
            setRamByte(bytePtr, std::uint8_t(c.d1));
            setRamByte(bytePtr + 1, std::uint8_t(c.d2));
        } else if (c.d3 == (c.d1 ^ 1)) {
            setRamByte(bytePtr, std::uint8_t(c.d1));
            readBackAt = bytePtr++;
        } else {
            setRamByte(bytePtr, std::uint8_t(c.d1));
            readBackAt = bytePtr;
            showValue(readBackWord(readBackAt / 2) >> (8 * (readBackAt & 1)) & 0xFF);
        }
        break;
    case 12:
        readBackOn = c.d3 == 1;
        if (readBackOn)
            showValue(readBackWord(bytePtr / 2));
        else if (faults.flipCount > 0 && faults.flipWord == std::int64_t(bytePtr / 2))
            --faults.flipCount;
        break;
    default: break;
    }
}

void EvBoard::completeSettings(const Cycle& c)
{
    if (c.cmd == 26) {
        powerByte = std::uint8_t(c.d1);
        clockValue = std::uint8_t(c.d2);
        clockRange = std::uint8_t(c.d3);
    } else if (c.cmd == 31) {
        eppTransfer = c.d1 == 1;
    } else if (c.d2 == 1) {
        lcdCode = std::uint8_t(c.d3);
        lcdModeSet = true;
    } else if (c.d2 == 0x10) {
        control22 = std::uint8_t(c.d3);
    } else if (c.d2 == 0x20) {
        // Selector 0x20: the step pulse of the command-mode design (8, then 0x0C steps) and the
        // E.V. FPGA's programming line (2 erases, the 0 after it makes it take bytes).
        if (c.d3 == 2) {
            evConfigPhase = 1;
            evConfig.restart();
            evPreloaded = false;
        } else if (c.d3 == 0 && evConfigPhase == 1) {
            evConfigPhase = 2;
        } else if (c.d3 == 8) {
            stepArmed = true;
        } else if (c.d3 == 0x0C && stepArmed) {
            stepArmed = false;
            if (pcLoadPending)
                pcLoadPending = false;
            else if (chipReady() && !isHeld) {
                stopStatus = 0;
                stepOne(false);
            }
        }
    }
}

void EvBoard::completeBreaks(const Cycle& c)
{
    const std::uint32_t value = threeBytes(c.d1, c.d2, c.d3);
    switch (c.cmd) {
    case 10:
        tracePtr = (std::uint32_t(c.d2 & 0xFF) | std::uint32_t(c.d3 & 0xFF) << 8) & 0x7FF;
        showValue(trace[tracePtr & 0x3FF]);
        break;
    case 25:
        if (c.d1 == 0)
            countPreset = c.d2 == 0 ? 256 : c.d2;
        else
            selectedSlot = c.d1;
        break;
    case 11:
        if (selectedSlot == 0xFF) {
            if (value == 0xFFFFFA)
                rangeUsed = 0;
        } else if (selectedSlot >= 1 && selectedSlot <= 15) {
            const std::uint64_t bit = std::uint64_t(1) << selectedSlot;
            rangeUsed = value == 0xFFFFFA ? rangeUsed & ~bit : rangeUsed | bit;
            rangeAddress[selectedSlot] = value;
        }
        break;
    case 13:
        countAddress = value;
        // Address 0 with the preset byte 0 is the host's way of clearing the counter.
        countArmed = !(value == 0 && countPreset == 256);
        counter = countPreset;
        break;
    case 14:
    case 142:
        rangeStart = value;
        rangeEnter = c.cmd == 142;
        break;
    case 15: rangeEnd = value; break;
    default: break;
    }
}

// ---- ICE FPGA pins ------------------------------------------------------------------------

// The line variants of the model flags: 0x400 clocks configuration bits on the data port, 0x100
// (without 0x400) and the older boards clock them on the control port; the older boards pulse
// PROG on control bit 3, the others by data 0xF6 (bit 7 high, bit 3 low) with control 0.
void EvBoard::watchConfigLines(std::uint8_t oldData, std::uint8_t oldControl)
{
    const bool dataVariant = (lineFlags & 0x500) != 0;
    const bool prog = dataVariant ? control == 0 && (data & 0x88) == 0x80 : (control & 0x08) != 0;
    if (prog && !iceProg) {
        iceProg = true;
        icePreloaded = false;
        iceConfig.restart();
        tap.configured = false;
        phase = 0;
        readout = sequential = rawMode = false;
    } else if (!prog && iceProg) {
        iceProg = false;
        iceConfig.restart();
        initShowing = true;
    }
    if (!iceProg && !iceFpgaDone()) {
        if (lineFlags & 0x400) {
            if ((oldData & 0x40) && !(data & 0x40))
                iceConfig.feedBit((data & 0x20) ? 0 : 1);
        } else if (!(oldControl & 0x02) && (control & 0x02)) {
            iceConfig.feedBit(control & 1);
        }
        afterIceConfig();
    }
    // JTAG: TMS on data bit 0 and TDI on data bit 1, both inverted; TCK on data bit 2 for the
    // data-port variants, on control bit 2 for the older boards.
    const bool tckRise = dataVariant ? !(oldData & 0x04) && (data & 0x04)
                                     : !(oldControl & 0x04) && (control & 0x04);
    if (tckRise) {
        tap.idcode = faults.jtagIdcode;
        tap.clock(!(data & 0x01), !(data & 0x02));
    }
}

void EvBoard::afterIceConfig()
{
    if (iceConfig.done()) {
        tap.configured = true;
        phase = 0;
    }
}

// Status bit 3 carries INIT after a PROG pulse until the host has read it high once, and DONE
// from then on (the host reads the same line for both; an empty stream must not pass as done).
int EvBoard::configPin()
{
    if (faults.initStuckLow || iceProg)
        return 0;
    if (initShowing && !iceConfig.started()) {
        initShowing = false;
        return 1;
    }
    initShowing = false;
    return iceFpgaDone() ? 1 : 0;
}

}  // namespace kvx::board
