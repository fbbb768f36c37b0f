// The E.V.-board ICE as the board model holds it: the printer-port command machine with its
// phases and status nibbles, the ICE board's FPGA with its line probe and JTAG chain, the E.V.
// FPGA of the command-mode design, program RAM, the E.V. chip with its run control, break units
// and trace ring, and the faults a test can switch on.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "board/board_cpu.h"
#include "board/fpga.h"
#include "board/port_model.h"

namespace kvx::board {

// Why the chip last stopped (answered in the stop-reason word, bits 4-7).
enum class StopKind : std::uint8_t {
    None = 0, BreakWord, RangeSlot, PassCount, StepRange, HostStop, Step, Error, BreakRead,
    RegisterBreak, Event
};

// The event byte of the command-mode design (E.V. address 0x8005; written bits of 0x8004 clear
// them): what the chip did that the host must look at before it runs on.
inline constexpr std::uint8_t kEventStack = 0x01;      // stack over- or underflow
inline constexpr std::uint8_t kEventWatchdog = 0x02;   // watchdog overflow
inline constexpr std::uint8_t kEventStkpBit2 = 0x04;   // STKP bit 2 cleared on a limited chip
inline constexpr std::uint8_t kEventIsp = 0x10;        // the chip wrote its program memory

struct EvBoardConfig {
    int modelRow = 1;            // 1 to 9: wiring, line variant and FPGA design of the model
    // Generation of the E.V. chip board (boards before type 17): 1 TQ4J, 2 and 3 TQ4K with the
    // GREEN switch off and on, 4 to 7 the later boards.
    int generation = 1;
    bool iceFpgaConfigured = false;   // the ICE FPGA already holds the model's design
    bool evFpgaConfigured = false;    // the E.V. FPGA already holds a chip bitstream
    int ramBanks = -1;           // banks fitted; -1 all of the design's RAM class
    bool userPower = true;       // the user's board supplies power
    bool overCurrent = false;    // the E.V. board draws too much from the ICE supply
    bool eppCapable = true;
    int instructionsPerAccess = 8;    // how far a running chip gets per host access
    // The E.V. chip of a command-mode design: its version cannot clear STKP bit 2 (a chip
    // described with STACK_LIMIT), and it writes its own program memory (ENABLE_ISP).
    bool stackLimit = false;
    bool ispChip = false;
};

struct EvFaults {
    long silentAfter = -1;       // the board answers this many more accesses, then floats
    bool silent = false;         // all status lines float
    std::int64_t flipWord = -1;  // program word whose read-back has a bit flipped
    int flipBit = 0;
    int flipCount = -1;          // how many read-backs are flipped (-1 every one)
    int ramFaultBank = -1;       // an address line of this bank stuck low
    int ramFaultLine = -1;
    bool resetPressed = false;   // the board's reset button is held
    bool boardWasReset = false;  // the board reset the chip on its own since the last check
    bool initStuckLow = false;   // the ICE FPGA's INIT line never rises
    bool chipNoClock = false;    // the chip does not come out of reset
    std::uint32_t jtagIdcode = 0x20610093;
};

class EvBoard : public PortDevice, public ChipBus {
public:
    explicit EvBoard(EvBoardConfig config = {});
    ~EvBoard() override;

    // The design the ICE FPGA was built for, from the model row.
    int evType() const { return designType; }
    bool commandMode() const { return designType == 17; }
    std::uint16_t designIdWord() const;
    const EvBoardConfig& config() const { return cfg; }
    EvFaults faults;

    // The CPU that executes words (the built-in one until a test installs another).
    void setCpu(std::unique_ptr<BoardCpu> cpu);

    // PortDevice.
    void dataWritten(std::uint8_t data) override;
    void controlWritten(std::uint8_t control) override;
    void eppWritten(std::uint8_t byte) override;
    std::uint8_t status() override;
    void tick() override;

    // ChipBus.
    std::uint8_t read(std::uint32_t address) override;
    void write(std::uint32_t address, std::uint8_t value) override;
    std::uint16_t fetch(std::uint32_t address) override;
    void setMaskSlot(unsigned slot, std::uint8_t value) override;
    void noteAccess(std::uint32_t address, bool write) override;

    // Inspection and direct set-up by tests.
    ChipState chip;
    std::uint16_t programWord(std::uint32_t wordAddress) const;
    void setProgramWord(std::uint32_t wordAddress, std::uint16_t word);
    std::size_t ramBytes() const { return ram.size(); }
    bool running() const { return isRunning; }
    bool held() const { return isHeld; }
    StopKind lastStop() const { return stopKind; }
    std::uint64_t cycleCounter() const { return cycles; }
    std::uint32_t tracePointer() const { return tracePtr; }
    std::uint32_t traceEntry(unsigned index) const { return trace[index & 0x3FF]; }
    bool iceFpgaDone() const { return iceConfig.done() || icePreloaded; }
    bool evFpgaDone() const { return evConfig.done() || evPreloaded; }
    const JtagTap& jtag() const { return tap; }
    std::uint8_t evControl() const { return control22; }
    std::uint8_t lcdMode() const { return lcdCode; }
    std::uint8_t powerMode() const { return powerByte; }
    std::array<std::uint8_t, 2> clockSetting() const { return {clockValue, clockRange}; }
    // Program-RAM access mode, entered by the mode sequence (or the unlock bytes).
    bool programRamAccess() const { return accessMode; }
    std::array<std::uint32_t, 3> windowCommands() const { return {lastAddress, window23, window24}; }
    bool connectFinished() const { return sawCommand17; }
    std::uint8_t eventFlags = 0;   // command-mode design: the event byte at 0x8005 (kEvent...)
    std::uint8_t stopStatus = 0;   // event bits of the last stop (bit 0 error, 1 watchdog, 2 break read)
    // The chip sleeps until the host wakes it.
    void putChipToSleep() { chip.sleeping = true; }
    // Bulk operations of the USB bridge.
    bool spoolWords(const std::vector<std::uint16_t>& words, std::uint8_t& result);
    // The command-mode design's direct data access (the E.V. block from 0x8000 included).
    std::uint8_t readChipByte(std::uint32_t address);
    void writeChipByte(std::uint32_t address, std::uint8_t value);
    void feedIceFpgaByte(std::uint8_t byte) { iceConfig.feedByte(byte); afterIceConfig(); }
    void feedEvFpgaByte(std::uint8_t byte) { evConfig.feedByte(byte); }
    bool lineCheckPasses() const { return !isSilent(); }
    std::uint8_t ramByte(std::uint32_t byteAddress) const;
    void setRamByte(std::uint32_t byteAddress, std::uint8_t value);
    std::uint32_t bankBytes() const { return bankSize; }

private:
    enum class Show { Flags, Value, Single, LineCheck };
    struct Cycle { int cmd = -1, d1 = -1, d2 = -1, d3 = -1; };

    void phase5();
    void phase7();
    void phase6();
    void phase4();
    void complete(const Cycle& c);
    void completeRam(const Cycle& c);
    void completeBreaks(const Cycle& c);
    void completeSettings(const Cycle& c);
    void command7(int op);
    void command9(int value);
    void showValue(std::uint32_t value) { show = Show::Value; shown = value; }
    int flagsNibble() const;
    int answerNibble() const;
    std::uint8_t wiredStatus() const;
    bool isSilent() const;
    bool chipAnswers() const;
    bool chipReady() const { return chipAnswers() && !isRunning && !chip.sleeping; }

    // Program RAM.
    std::int64_t ramIndex(std::uint32_t byteAddress) const;
    std::uint16_t readBackWord(std::uint32_t wordAddress);

    // The ICE FPGA's configuration pins and JTAG lines.
    void watchConfigLines(std::uint8_t oldData, std::uint8_t oldControl);
    void afterIceConfig();
    int configPin();

    // The chip.
    void resetChip();
    void startRun();
    void stop(StopKind kind);
    bool breakBefore(std::uint32_t pc);
    void stepOne(bool checkBreaks);
    void failedWord(std::uint16_t word);
    std::uint8_t eventsOf(std::uint8_t stkpBefore) const;
    void runFor(int instructions);
    std::uint32_t reportedPc() const;
    std::uint8_t injected(std::uint16_t word);
    bool readOnlyRegister(std::uint32_t address) const;
    void recordTrace(std::uint32_t address);

    EvBoardConfig cfg;
    int designType = 17;
    int lineFlags = 0x300;
    std::unique_ptr<BoardCpu> cpu;

    // Port lines and the command machine.
    std::uint8_t data = 0;
    std::uint8_t control = 0x04;
    int phase = 0;
    Cycle cur;
    Cycle last;
    Show show = Show::Flags;
    std::uint32_t shown = 0;
    int bit6Pulses = 0;
    long accessesLeft = -1;

    // Program-RAM access modes.
    std::uint32_t dword = 0;
    std::uint32_t bytePtr = 0;
    std::uint32_t readBackAt = 0;
    bool readBackOn = false;
    bool accessMode = false;
    bool rawMode = false;
    bool rawLow = false, rawHigh = false;
    std::uint8_t rawLowByte = 0, rawHighByte = 0;
    bool sequential = false;
    bool readout = false;
    bool readoutAdvance = false;
    std::uint32_t readoutWord = 0;
    bool eppTransfer = false;
    int eppStep = -1;          // the capability test's step, -1 none
    std::vector<std::uint8_t> ram;
    std::uint32_t bankSize = 0;
    int banksFitted = 0;

    // FPGAs.
    ConfigReceiver iceConfig;
    bool iceProg = false;
    bool initShowing = false;
    bool icePreloaded = false;
    ConfigReceiver evConfig;
    bool evPreloaded = false;
    int evConfigPhase = 0;     // 0 none, 1 erasing, 2 loading
    JtagTap tap;

    // Chip run control and units.
    bool isRunning = false;
    bool isHeld = false;
    bool firstOfRun = false;
    bool inReset = false;
    bool pcLoadPending = false;
    std::uint8_t pcHighLatch = 0;
    std::uint8_t typedPcLow = 0, typedPcHigh = 0;
    std::uint8_t spoolResult = 0;
    StopKind stopKind = StopKind::None;
    std::uint64_t cycles = 0;
    bool stepArmed = false;
    int runMode = 0;           // command 9: 4 over, 0x0C out
    int runStartLevel = 0;
    std::array<std::uint32_t, 64> rangeAddress{};
    std::uint64_t rangeUsed = 0;
    int selectedSlot = 0xFF;
    int countPreset = 0;       // 0 = none
    int counter = 0;
    std::uint32_t countAddress = 0;
    bool countArmed = false;
    bool rangeEnter = false;
    std::uint32_t rangeStart = 0, rangeEnd = 0xFFFFFF;
    std::array<std::uint32_t, 1024> trace{};
    std::uint32_t tracePtr = 0;
    std::array<std::uint8_t, 3> regBreak{};
    bool inProgramWord = false;
    bool regBreakHit = false;
    bool ispWritten = false;   // the program word wrote the program-memory operation register

    // Settings.
    std::uint8_t control22 = 0;
    std::uint8_t lcdCode = 0;
    std::uint8_t powerByte = 0;
    std::uint8_t clockValue = 0, clockRange = 0;
    // The last program address (command 16) and the last 1024-word blocks of the used part and
    // of the ROM (commands 23, 24); kNoLimit until the host sends them.
    static constexpr std::uint32_t kNoLimit = 0xFFFFFFFF;
    std::uint32_t lastAddress = kNoLimit, window23 = kNoLimit, window24 = kNoLimit;
    bool lcdModeSet = false;
    bool takesDownloadByte(std::uint32_t byteAddress) const;
    bool beyondProgram(std::uint32_t pc) const;
    std::uint8_t lcdRamMask() const;
    bool sawCommand17 = false;
};

}  // namespace kvx::board
