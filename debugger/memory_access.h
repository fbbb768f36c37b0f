// The debugger's reads of target memory: the 32-bit memory reference (MEM_REF) of the data tips
// and the watch slots, and the text of a value. Every read goes through the session's target
// (debugger/session.h), the simulator or the emulator alike; while a run holds the target, a
// read finds no cell.
#pragma once

#include <cstdint>
#include <string>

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

// Reads a reference: the value, -1 for an invalid reference (status then untouched). The status
// holds the value's width in bits from bit 16 (8 for a RAM byte and the accumulator, 16 for a ROM
// word, the field width for a bit field) and 1 in its low bits; 1 alone when the simulator has
// no cell at the address.
std::int32_t Dbg_Read_Ref(MEM_REF ref, int* status);
// The text of a value by the width in the status: nothing for width 0, one hexadecimal digit per
// four bits up to seven digits, eight digits for anything wider.
std::string Dbg_Format_Sized_Value(std::int32_t value, int status);
// Reads and formats a reference; returns the low 16 bits of the status.
int Dbg_Format_Ref_Value(MEM_REF ref, std::string* text);
// Bit n (0 to 31) of the reference's value, 0 or 1.
int Dbg_Test_Ref_Bit(MEM_REF ref, int n);
