// The E.V.-board model's chip side: program RAM, the chip's bus with its special registers, run
// control with the break units (break words, range slots, pass counter, step range) and the
// trace ring.
#include "board/ev_board.h"

#include "ice/hardware_values.h"
#include "sim/errors.h"

namespace kvx::board {

namespace {

// The stop-status bits of the designs before type 17, and the control-byte bit that makes a
// watchdog overflow stop the chip.
constexpr std::uint8_t kStopStatusError = 0x01;
constexpr std::uint8_t kStopStatusWatchdog = 0x02;
constexpr std::uint8_t kControlStopOnWatchdog = 0x02;

// The break word, and the chip's LCD RAM.
constexpr std::uint16_t kBreakWord = 0x0010;
constexpr std::uint32_t kLcdRamFirst = 0xF00;
constexpr std::uint32_t kLcdRamLast = 0xF7F;

// The chip's program-memory operation register and its two operations.
constexpr std::uint32_t kIspOperationRegister = 0xBA;
constexpr std::uint8_t kIspWriteWords = 0x5A;
constexpr std::uint8_t kIspErasePage = 0xC3;

}  // namespace

// ---- program RAM --------------------------------------------------------------------------

std::int64_t EvBoard::ramIndex(std::uint32_t byteAddress) const
{
    const std::uint32_t bank = byteAddress / bankSize;
    if (bank >= std::uint32_t(banksFitted))
        return -1;
    std::uint32_t offset = byteAddress % bankSize;
    // A stuck address line of a byte-wide chip is byte-address bit n; of the word-wide chip,
    // whose line 0 selects words, bit n + 1.
    if (int(bank) == faults.ramFaultBank && faults.ramFaultLine >= 0)
        offset &= ~(1u << (commandMode() ? faults.ramFaultLine + 1 : faults.ramFaultLine));
    return std::int64_t(bank) * bankSize + offset;
}

std::uint8_t EvBoard::ramByte(std::uint32_t byteAddress) const
{
    const std::int64_t i = ramIndex(byteAddress);
    return i < 0 ? hw::kAbsentRamByte : ram[std::size_t(i)];
}

void EvBoard::setRamByte(std::uint32_t byteAddress, std::uint8_t value)
{
    const std::int64_t i = ramIndex(byteAddress);
    if (i >= 0)
        ram[std::size_t(i)] = value;
}

std::uint16_t EvBoard::programWord(std::uint32_t wordAddress) const
{
    return std::uint16_t(ramByte(2 * wordAddress) | ramByte(2 * wordAddress + 1) << 8);
}

void EvBoard::setProgramWord(std::uint32_t wordAddress, std::uint16_t word)
{
    setRamByte(2 * wordAddress, std::uint8_t(word));
    setRamByte(2 * wordAddress + 1, std::uint8_t(word >> 8));
}

// The program-RAM window: a download (sequential, raw or EPP) takes words only up to the end of
// the last 1024-word block of the used part that command 23 announced; words beyond it are
// not written. The link's description gives the window limits only as values; this is the
// reading its download needs (it sends the window first and never writes past it).
bool EvBoard::takesDownloadByte(std::uint32_t byteAddress) const
{
    return window23 == kNoLimit || byteAddress / 2 <= window23 + 0x3FF;
}

// The chip's program memory ends at the last program address (command 16) and with the ROM's
// last block (command 24): a fetch beyond either finds no code and the chip stops there as on
// a break word.
bool EvBoard::beyondProgram(std::uint32_t pc) const
{
    return (lastAddress != kNoLimit && pc > lastAddress) ||
           (window24 != kNoLimit && pc > window24 + 0x3FF);
}

// The LCD mode (command 22, selector 1) sets up the chip's LCD driver for the COM lines of the
// chip: code 1 up to three, 2 four, 3 five; 0 no LCD. The LCD RAM (0xF00-0xF7F) keeps the bits
// of those COM lines (none without LCD); until the host sets a mode it keeps all eight.
std::uint8_t EvBoard::lcdRamMask() const
{
    if (!lcdModeSet)
        return 0xFF;
    switch (lcdCode) {
    case 1: return 0x07;
    case 2: return 0x0F;
    case 3: return 0x1F;
    default: return 0x00;
    }
}

std::uint16_t EvBoard::readBackWord(std::uint32_t wordAddress)
{
    const std::uint16_t word = programWord(wordAddress);
    if (faults.flipWord != std::int64_t(wordAddress) || faults.flipCount == 0)
        return word;
    return std::uint16_t(word ^ (1u << faults.flipBit));
}

// ---- the chip's bus -----------------------------------------------------------------------

// Registers a generation keeps fixed: the generation probe writes their complement and reads
// them back.
bool EvBoard::readOnlyRegister(std::uint32_t address) const
{
    if (commandMode())
        return false;
    const int g = cfg.generation;
    switch (address) {
    case 0xBF: return g <= 3;
    case 0xB9: return g <= 1;
    case 0xCA: return g == 2 || g == 3;
    case 0xAF: return g >= 4;
    default: return false;
    }
}

// The register breakpoint (command 8: mode, address high, address low; mode bit 0 reads, bit 1
// writes, 16 the data space) halts after a program word that accessed the address; the designs
// with the register-break feature (types 0 and 1) have it.
void EvBoard::noteAccess(std::uint32_t address, bool isWrite)
{
    if (inProgramWord && isWrite && (address & 0xFFFF) == kIspOperationRegister)
        ispWritten = true;
    const std::uint32_t watched = std::uint32_t(regBreak[1]) << 8 | regBreak[2];
    const int mode = regBreak[0];
    if (!inProgramWord || commandMode() || !(mode & 16) || (address & 0xFFFF) != watched)
        return;
    if ((isWrite && (mode & 2)) || (!isWrite && (mode & 1)))
        regBreakHit = true;
}

std::uint8_t EvBoard::read(std::uint32_t address)
{
    address &= 0xFFFF;
    noteAccess(address, false);
    if (address == 0xCE)
        return std::uint8_t(chip.pc);
    if (address == 0xCF)
        return std::uint8_t(chip.pc >> 8);
    if (address >= kLcdRamFirst && address <= kLcdRamLast)
        return chip.ram[address] & lcdRamMask();
    return chip.ram[address];
}

void EvBoard::write(std::uint32_t address, std::uint8_t value)
{
    address &= 0xFFFF;
    noteAccess(address, true);
    if (address == 0xCE) {
        // Storing the PC's low byte makes the chip jump (with the high byte stored before); the
        // spool reads back what was stored here.
        spoolResult = value;
        chip.pc = std::uint32_t(pcHighLatch) << 8 | value;
        return;
    }
    if (address == 0xCF) {
        pcHighLatch = value;
        return;
    }
    if (address >= kLcdRamFirst && address <= kLcdRamLast)
        value &= lcdRamMask();
    if (!readOnlyRegister(address))
        chip.ram[address] = value;
}

std::uint16_t EvBoard::fetch(std::uint32_t address) { return programWord(address); }

void EvBoard::setMaskSlot(unsigned slot, std::uint8_t value) { chip.maskSlots[slot & 0xFF] = value; }

std::uint8_t EvBoard::readChipByte(std::uint32_t address)
{
    switch (address) {
    case 0x8000: return chip.acc;
    case 0x8002: return std::uint8_t(chip.pc);
    case 0x8003: return std::uint8_t(chip.pc >> 8);
    case 0x8005: return eventFlags;
    default: return address < 0x8000 ? read(address) : 0;
    }
}

void EvBoard::writeChipByte(std::uint32_t address, std::uint8_t value)
{
    switch (address) {
    case 0x8000: chip.acc = value; return;
    case 0x8001:
        // 0xFF loads the PC from the bytes stored at 0xCE and 0xCF; the next step pulse or run
        // starts from it.
        if (value == 0xFF) {
            chip.pc = std::uint32_t(typedPcHigh) << 8 | typedPcLow;
            pcLoadPending = true;
        }
        return;
    case 0x8004: eventFlags &= std::uint8_t(~value); return;
    case 0xCE: typedPcLow = value; return;
    case 0xCF: typedPcHigh = value; return;
    default:
        if (address < 0x8000)
            write(address, value);
        return;
    }
}

std::uint8_t EvBoard::injected(std::uint16_t word)
{
    cpu->execute(chip, *this, word, true);
    return spoolResult;
}

bool EvBoard::spoolWords(const std::vector<std::uint16_t>& words, std::uint8_t& result)
{
    if (!chipReady())
        return false;
    for (std::uint16_t w : words)
        result = injected(w);
    return true;
}

// ---- run control --------------------------------------------------------------------------

void EvBoard::resetChip()
{
    chip.pc = 0;
    chip.acc = 0;
    chip.sleeping = false;
    isRunning = false;
    pcHighLatch = 0;
    const int g = cfg.generation;
    chip.ram[0xBF] = 0x3C;
    chip.ram[0xB9] = 0x12;
    chip.ram[0xCA] = g == 2 ? 0x10 : 0x00;
    chip.ram[0xAF] = g >= 4 && g <= 6 ? hw::kGenerationCodes[g - 4] : hw::kLaterGenerationCode;
    chip.ram[0xDF] = 0x0F;
}

void EvBoard::command7(int op)
{
    switch (op) {
    case 0:
        if (chipAnswers() && !inReset && !faults.chipNoClock)
            startRun();
        break;
    case 0x0A:
        if (chipReady() && !isHeld) {
            stopStatus = 0;
            stopKind = StopKind::Step;
            stepOne(false);
        }
        break;
    case 0x12: chip.sleeping = false; break;
    case 0x20:
    case 0x80:
        if (isRunning)
            stop(StopKind::HostStop);
        break;
    default: break;
    }
}

void EvBoard::command9(int value)
{
    switch (value) {
    case 0x00: case 0x01: isHeld = false; break;
    case 0x02: isHeld = true; break;
    case 0x04: runMode = 4; break;
    case 0x0C: runMode = 0x0C; break;
    case 0x10: runMode = 0; break;
    case 0x20: cycles = 0; break;
    case 0x80: stopStatus = 0; break;
    default: break;
    }
}

// Every release of the chip (run or step) starts with an empty stop status: the event bits
// tell about the stop that follows.
void EvBoard::startRun()
{
    pcLoadPending = false;
    stopStatus = 0;
    isRunning = true;
    firstOfRun = true;
    runStartLevel = cpu->stackLevel(chip, *this);
    stopKind = StopKind::None;
}

void EvBoard::stop(StopKind kind)
{
    isRunning = false;
    stopKind = kind;
}

void EvBoard::tick()
{
    if (faults.silentAfter >= 0) {
        accessesLeft = faults.silentAfter;
        faults.silentAfter = -1;
    }
    if (accessesLeft == 0)
        faults.silent = true;
    else if (accessesLeft > 0)
        --accessesLeft;
    if (isRunning)
        runFor(cfg.instructionsPerAccess);
}

void EvBoard::runFor(int instructions)
{
    // A held chip executes nothing; its run goes on when the hold ends.
    for (int i = 0; i < instructions && isRunning && !isHeld && !chip.sleeping; ++i) {
        stepOne(!firstOfRun);
        firstOfRun = false;
    }
}

// The units that stop a run before the instruction at pc: a range slot's address, the pass
// counter's address on its last pass, the step range (entered, or left at the starting call
// level when calls are run through).
bool EvBoard::breakBefore(std::uint32_t pc)
{
    for (int slot = 1; slot < 16; ++slot) {
        if ((rangeUsed >> slot & 1) && rangeAddress[slot] == pc) {
            stop(StopKind::RangeSlot);
            return true;
        }
    }
    if (countArmed && pc == countAddress) {
        if (counter >= 256) {
            stop(StopKind::PassCount);
            return true;
        }
        ++counter;
    }
    const bool inRange = pc >= rangeStart && pc <= rangeEnd;
    bool leave = !rangeEnter && !inRange;
    if (leave && runMode == 4)
        leave = cpu->stackLevel(chip, *this) >= runStartLevel;
    if ((rangeEnter && inRange) || leave) {
        stop(StopKind::StepRange);
        return true;
    }
    return false;
}

void EvBoard::recordTrace(std::uint32_t address)
{
    auto advance = [](std::uint32_t p) {
        const std::uint32_t index = (p & 0x3FF) + 1;
        return index == 1024 ? 0x400u : (p & 0x400) | index;
    };
    // The designs before type 17 point at the newest entry, type 17 at the next one to write.
    if (commandMode()) {
        trace[tracePtr & 0x3FF] = address;
        tracePtr = advance(tracePtr);
    } else {
        tracePtr = advance(tracePtr);
        trace[tracePtr & 0x3FF] = address;
    }
}

void EvBoard::stepOne(bool checkBreaks)
{
    if (chip.sleeping)
        return;
    const std::uint32_t pc = chip.pc;
    if (checkBreaks && breakBefore(pc))
        return;
    const std::uint16_t word = beyondProgram(pc) ? kBreakWord : fetch(pc);
    if (word == kBreakWord) {
        stop(StopKind::BreakWord);
        return;
    }
    recordTrace(pc);
    // In the software-break detect mode (control bit 2) a table read (MOVC, through Y:Z) of a
    // word that holds the break word is an event: stop-status bit 2, the chip stops after it.
    const bool breakRead = word == 0x0D00 && (control22 & 0x04) &&
                           programWord(std::uint32_t(read(0x83) | read(0x84) << 8)) == 0x0010;
    inProgramWord = true;
    regBreakHit = false;
    ispWritten = false;
    chip.fault = -1;
    const std::uint8_t stkpBefore = chip.ram[0xDF];
    const int spent = cpu->execute(chip, *this, word, false);
    inProgramWord = false;
    if (spent < 0) {
        failedWord(word);
        return;
    }
    cycles += std::uint64_t(spent);
    if (const std::uint8_t events = eventsOf(stkpBefore); events != 0) {
        eventFlags |= events;
        stop(StopKind::Event);
        return;
    }
    if (regBreakHit) {
        stop(StopKind::RegisterBreak);
        return;
    }
    if (breakRead) {
        stopStatus |= 4;
        stop(StopKind::BreakRead);
        return;
    }
    if (isRunning && runMode == 0x0C && cpu->stackLevel(chip, *this) > runStartLevel)
        stop(StopKind::StepRange);
}

// A word that failed. On the command-mode design a stack fault (a call or return that over- or
// underran, an interrupt with a full stack) and a watchdog overflow are events of the E.V. block;
// the chip stops as on any failing word. The older designs stop on a watchdog overflow with
// stop-status bit 1 only when the control byte asks for it (bit 1); otherwise the watchdog
// resets the chip, which runs on from address 0. Any other failing word is the error stop of
// the stop status.
void EvBoard::failedWord(std::uint16_t word)
{
    const int f = chip.fault;
    const bool toldStack = f == kSimStackOver || f == kSimStackUnder || f == kSimIrqStackOver;
    // A CPU that tells no reason fails calls and returns only on the stack.
    const bool stack = toldStack || (f < 0 && (cpu->isCall(word) || cpu->isReturn(word)));
    const bool watchdog = f == kSimWatchdog;
    if (commandMode() && (stack || watchdog)) {
        eventFlags |= stack ? kEventStack : kEventWatchdog;
        stop(StopKind::Error);
        return;
    }
    if (watchdog && !(control22 & kControlStopOnWatchdog)) {
        const bool running = isRunning;
        resetChip();
        cpu->chipReset();
        isRunning = running;
        return;
    }
    stopStatus |= watchdog ? kStopStatusWatchdog : kStopStatusError;
    stop(StopKind::Error);
}

// The events of a word that completed on the command-mode design: STKP bit 2 cleared on a chip
// whose version cannot clear it, and a program-memory operation (0x5A write, 0xC3 page erase)
// written by a chip that writes its own program memory.
std::uint8_t EvBoard::eventsOf(std::uint8_t stkpBefore) const
{
    if (!commandMode())
        return 0;
    std::uint8_t events = 0;
    if (cfg.stackLimit && (stkpBefore & 0x04) && !(chip.ram[0xDF] & 0x04))
        events |= kEventStkpBit2;
    const std::uint8_t op = chip.ram[kIspOperationRegister];
    if (cfg.ispChip && ispWritten && (op == kIspWriteWords || op == kIspErasePage))
        events |= kEventIsp;
    return events;
}

// The designs before type 17 report the PC one word ahead of the stop (the host takes one
// off); type 17 reports the address of the next instruction itself.
std::uint32_t EvBoard::reportedPc() const
{
    return commandMode() ? chip.pc & 0xFFFF : (chip.pc + 1) & 0xFFFF;
}

}  // namespace kvx::board
