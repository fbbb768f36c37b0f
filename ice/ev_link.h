// The E.V.-board link's primitives over the printer-port registers: commands with their control
// phases, strobes with nibble reads and timed status waits, the program-RAM access sequences,
// the line check, the FPGA identification, injected-instruction execution, and the one failure
// path of the whole link.
#pragma once

#include <cstdint>
#include <string_view>

// The ICE kinds of g_IceKind (services/ice_services.h).
inline constexpr int ICE_KIND_NONE = -1;
inline constexpr int ICE_KIND_EV = 0;
inline constexpr int ICE_KIND_LATCH = 1;
inline constexpr int ICE_KIND_USB_FPGA = 4;

// The printer port's data (its base), status and control registers.
extern std::uint16_t g_DataPort;
extern std::uint16_t g_StatusPort;
extern std::uint16_t g_ControlPort;
// The command-mode FPGA design (E.V. type 17): program-RAM access takes single commands.
extern int g_EvCmdMode;
// The E.V. type and model flags of the recognised ICE FPGA.
extern int g_EvType;
extern int g_IceModelFlags;

// Flag bits of Ice_Strobe.
inline constexpr unsigned kStrobeToIdle = 0x1000;   // back to idle through the later phases
inline constexpr unsigned kStrobeShort = 0x2000;    // the wait uses the short time-out
inline constexpr unsigned kStrobeWaitClear = 0x4000;
inline constexpr unsigned kStrobeWaitSet = 0x8000;

// Writes a command byte and up to three data bytes (-1 = not given: the byte on the lines is
// latched again); the control register passes through 5, 7, 6 and 4.
void Ice_Send_Command(int command, int data1, int data2, int data3);
void Ice_Send_Word(std::uint32_t value);
void Ice_Send_Dword(std::uint32_t value);
// Writes the data byte (unless -1) and the phase, then reads or waits by the flags (see the
// bits above; 1 one nibble, 2 to 8 that many nibbles).
unsigned Ice_Strobe(int phase, int data, unsigned flags);
std::uint32_t Ice_Read_Nibbles(int count);
// Timed waits on raw status bits (2,000 ms, or 500 ms when shortWait is set), measured on the
// steady clock. Set: the masked bits at the end (0 = timed out); clear: 1, or 0 on time-out.
int Ice_Wait_Status_Set(unsigned mask, int shortWait);
int Ice_Wait_Status_Clear(unsigned mask, int shortWait);
// Status bits 4 to 7 unshifted, the busy line turned right; 0 for another kind.
int Ice_Read_Status();
std::uint16_t Ice_Read_Phased_Word();
void Ice_Send_Mode_Sequence();
void Ice_Send_Mode_Sequence_Long();
int Ice_Ev_Line_Check();
// Identifies the configured ICE FPGA (sets g_EvType and g_IceModelFlags); with report set an
// unknown word shows "The .BIT file must update !!!".
int Ice_Read_Fpga_Type(int report);
// 1 when an E.V. board answers on the port (its FPGA identifies itself, or the JTAG scan finds
// its model).
int Ice_Ev_Probe(std::uint16_t port);
void Ice_Send_Fpga_Byte(std::uint8_t byte);
std::uint32_t Ice_Ev_Exec_Read(std::uint32_t instruction);
void Ice_Ev_Exec_Write(std::uint32_t instruction, std::uint8_t byte);

// A link failure: ends the debug session, sets the stop request and shows the text.
void Ice_Fail(std::string_view text, unsigned type);

// Port writes of the link: the data register (its value kept as the byte on the lines) and the
// control register, through entry 1 (or entry 3 for the command routine).
void Ice_Out_Data(int value);
void Ice_Out_Control(int value);
std::uint8_t Ice_In_Status();
void Ice_Flush();
// Sets the three port numbers from a printer-port base.
void Ice_Set_Ports(std::uint16_t base);

namespace kvx {

// The time-outs of the board waits, in milliseconds (tests shorten them).
struct IceWaitLimits {
    int normalMs = 2000;
    int shortMs = 500;
    int runPollMs = 250;   // the run loop's polling period once the chip runs on
};
IceWaitLimits& iceWaitLimits();

// What the link asks of the debug session: ends it after a link failure.
struct IceSessionHooks {
    void (*endSession)() = nullptr;
};
void installIceSessionHooks(const IceSessionHooks& hooks);

void resetEvLink();

}  // namespace kvx
