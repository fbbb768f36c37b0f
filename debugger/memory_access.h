// The debugger's access to target memory: the data bytes with their "changed since the run
// began" marks, the 32-bit memory reference (MEM_REF) of the data tips, the watch slots and the
// Auto page, the register cells of the register bar, and the text of a value. Every access goes
// through the session's target (debugger/session.h), the simulator or the emulator alike; while a
// run holds the target, a read finds no cell and a write is refused.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kvx {
class DebugTarget;
}

// A memory reference: bits 29-31 the space (0 or 3 a RAM byte, 1 a ROM word, 2 or 5 a bit field
// of a RAM byte, 4 the accumulator, 6 and 7 invalid); for a bit field bits 20-23 its width - 1
// and bits 16-19 its lowest bit; bits 0-15 the data address (bits 0-28 the program address of a
// ROM word).
using MEM_REF = std::uint32_t;

// The reference that no valid reference takes: a name that does not resolve.
inline constexpr MEM_REF kMemRefNone = 0xFFFFFFFEu;
// Space bases of the references the symbol services build.
inline constexpr MEM_REF kMemRefRegister = 0x60000000u;   // a register byte (space 3)
inline constexpr MEM_REF kMemRefBitField = 0x40000000u;   // a bit field of a RAM byte (space 2)
inline constexpr MEM_REF kMemRefAccumulator = 0x80000000u;  // the accumulator (space 4)

// What the target held when the last run began (and after a reset): the PC, the accumulator and
// the data bytes 0 to 0x3FFF. Every "changed" mark compares against it. It is written only by the
// thread that holds the target, and read only under the target as well.
struct RUN_SNAPSHOT {
    std::uint32_t pc = 0;
    std::uint8_t accumulator = 0;
    std::array<std::uint8_t, 0x4000> ram{};
};
extern RUN_SNAPSHOT g_RunSnapshot;

// Takes the run snapshot from the target; the caller holds the target (a worker before its run,
// the reset thread after a reset).
void Dbg_Snapshot_Ram(kvx::DebugTarget& target);

// Whether a data address is a cell of the selected chip on the emulator: RAM below the RAM size
// (0x00-0x7F and 0x100-0xCFF), the system registers the chip has (g_RegAttrFlags), the USB FIFOs
// at 0xD00 and 0xE00 and the LCD RAM from 0xF00 by their sizes; on the KVXR7205 with a
// .Ram_EndAdr in the build, no address up to that value. (On the simulator its own address
// decoder decides.)
bool Dbg_Ice_Address_Real(int address);

// Writes a data byte and answers the byte the cell holds afterwards: nothing is written while a
// run is busy, to the PC bytes of a simulator session (0xCE, 0xCF, and 0xCD on the wide core),
// or to an address the chip lacks (which answers 0).
std::uint8_t Dbg_Write_Ram(int address, std::uint8_t byte);

// Reads a reference: the value, -1 for an invalid reference (status then untouched). The status
// holds the value's width in bits from bit 16 (8 for a RAM byte and the accumulator, 16 for a ROM
// word, the field width for a bit field) and in its low bits 1 (unchanged since the run began) or
// 2 (changed); 1 alone when the target has no cell at the address. With a name, the display name
// of the place is written there ("A", a register or variable name, "RAM[%04X]", ...).
std::int32_t Dbg_Read_Ref(MEM_REF ref, int* status, std::string* name = nullptr);
// Writes a reference and answers what it holds afterwards: the byte for RAM and bit fields (a
// field keeps the other bits of its byte), the unchanged word for ROM (program words change only
// through the ROM Code page), the accumulator; -1 for an invalid reference and 0 for a data
// address from 0x4000 up.
std::int32_t Dbg_Write_Ref(MEM_REF ref, std::int32_t value);
// The text of a value by the width in the status: nothing for width 0, one hexadecimal digit per
// four bits up to seven digits, eight digits for anything wider.
std::string Dbg_Format_Sized_Value(std::int32_t value, int status);
// Reads and formats a reference; returns the low 16 bits of the status.
int Dbg_Format_Ref_Value(MEM_REF ref, std::string* text);
// Bit n (0 to 31) of the reference's value, 0 or 1.
int Dbg_Test_Ref_Bit(MEM_REF ref, int n);

// The reference of the RAM operand of the instruction word at a program address, or -1 (0xFFFFFFFF)
// for a word without one (jumps, calls, immediates).
MEM_REF Dbg_Operand_Ram_Address(std::uint32_t address);

// The register cells of the register bar by selector: 0 the accumulator, 1 the PC, 0xF8 to 0xFF
// the 16-bit stack pairs at 0xF0 + 2k (low byte) and 0xF1 + 2k (high byte). The changed bits are
// the value's bits that differ from the run snapshot.
std::uint32_t Dbg_Read_Reg_Cell(int selector, std::uint32_t* changed);
// A data byte with its changed bits against the run snapshot.
std::uint8_t Dbg_Read_Ram_Changed(int address, std::uint32_t* changed);
// Writes a register cell: the accumulator; the PC only onto a word of a source line with code (it
// then becomes the current position and the editor shows its line; 4 right after a reset also
// moves the interrupt entry to 6); a stack pair's two bytes. Nothing while a run is busy.
void Dbg_Write_Reg_Cell(int selector, std::uint32_t value);
// A selector cell took the focus: the PC cell shows the PC's line, a stack pair the line of the
// program address it holds (when that word is code of a source line).
void Dbg_Reg_Cell_Focus(int selector);
// The byte write of the register bar's RAM cells.
std::uint8_t Dbg_Write_Reg_Ram(int address, std::uint8_t byte);
