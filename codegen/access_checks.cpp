// Register access checks of the instruction encoders: data addresses against the chip's RAM,
// system-register read and write masks, read-modify-write refusals, bit access, the PCL rule and
// the write limits of a register loaded through A.
#include <cstdio>

#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/symbols.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/encoder_steps.h"
#include "codegen/encoders.h"
#include "codegen/operand_kinds.h"

namespace {

// Address classes of Gen_Ram_Address_Class (1 is plain RAM, which no check refuses).
constexpr int kClassNone = 0;
constexpr int kClassSysReg = 2;
constexpr int kClassLcd = 3;

// Access types of Gen_Report_Access_Error.
constexpr int kRamReadOnly = 0;
constexpr int kRamWriteOnly = 1;
constexpr int kRamXModify = 2;
constexpr int kRamNoUse = 3;
constexpr int kBitReadOnly = 4;
constexpr int kBitWriteOnly = 5;
constexpr int kBitNoUse = 6;
constexpr int kBitMoveOnly = 7;

constexpr std::uint32_t kPcl = 0xCE;

// Chips of the chip database carry no register attributes of their own: nothing is checked.
bool checksApply()
{
    return g_EvChipClass == 0;
}

int operandClass()
{
    return Gen_Ram_Address_Class(g_OperandValue);
}

int regIndex()
{
    return kvx::enc::sysRegIndex(g_OperandValue);
}

// The checks run after the instruction's word was emitted, so the word stands just below the
// location counter. On chips with PCL_LIMIT an instruction that changes PCL must not lie at an
// address ending in FEh or FFh.
bool pclRuleHit()
{
    const std::uint32_t wordAddress = g_LocationCounter - 1;
    if (g_ChipCaps.PCL_LIMIT && g_OperandValue == kPcl && (wordAddress & 0xFE) == 0xFE) {
        Asm_Error_Continue(kErrBugPclFeff);
        return true;
    }
    return false;
}

// The system register a RAM operand names, or -1 when no register check applies (chips of the
// database, plain RAM, LCD RAM, or the PCL rule already reported when pclRule is set).
int checkedRegister(bool pclRule)
{
    if (!checksApply()) {
        return -1;
    }
    const int cls = operandClass();
    if (cls == kClassNone) {
        Asm_Error_Skip_Statement(kErrOverRam);
    }
    if (cls != kClassSysReg || (pclRule && pclRuleHit())) {
        return -1;
    }
    return regIndex();
}

int bitOfLastWord()
{
    return (g_LastWord >> 8) & 7;
}

// The bit checks of RAM, LCD RAM and invalid addresses (the same for reads and writes).
// Returns false when the address is a system register, which the caller checks itself.
bool bitCheckOutsideRegisters()
{
    const int cls = operandClass();
    if (cls == kClassNone) {
        Asm_Error_Skip_Statement(kErrOverRam);
    }
    if (cls == kClassLcd && bitOfLastWord() >= g_LcdBits) {
        Gen_Report_Access_Error(kBitNoUse);
    }
    return cls != kClassSysReg;
}

// The name under which a system register was defined, for the read-modify-write message: the
// symbol entered for its address, else its address written out.
void registerName(std::uint32_t address, char* out, std::size_t size)
{
    if (const SYMBOL_ENTRY* symbol = Asm_Label_At_Address(address)) {
        std::snprintf(out, size, "%s", symbol->Name());
    } else {
        std::snprintf(out, size, "0x%X", static_cast<unsigned>(address));
    }
}

}  // namespace

void Gen_Check_Ram_Read()
{
    const int r = checkedRegister(false);
    if (r < 0) {
        return;
    }
    if (g_RegReadMask[r] == 0) {
        Gen_Report_Access_Error(g_RegWriteMask[r] != 0 ? kRamWriteOnly : kRamNoUse);
    }
}

void Gen_Check_Ram_Write()
{
    const int r = checkedRegister(true);
    if (r < 0) {
        return;
    }
    if (g_RegWriteMask[r] == 0) {
        Gen_Report_Access_Error(g_RegReadMask[r] != 0 ? kRamReadOnly : kRamNoUse);
    }
}

void Gen_Check_Ram_Modify()
{
    const int r = checkedRegister(true);
    if (r < 0) {
        return;
    }
    if (g_RegReadMask[r] == 0) {
        Gen_Report_Access_Error(g_RegWriteMask[r] != 0 ? kRamWriteOnly : kRamNoUse);
    } else if (g_RegWriteMask[r] == 0) {
        Gen_Report_Access_Error(kRamReadOnly);
    } else if (g_RegDefined[r] & kRegEquRmw) {
        Gen_Report_Access_Error(kRamXModify);
    }
}

void Gen_Check_Bit_Read()
{
    if (!checksApply() || bitCheckOutsideRegisters()) {
        return;
    }
    const int r = regIndex();
    const int m = 1 << bitOfLastWord();
    if (g_RegReadMask[r] & m) {
        return;
    }
    Gen_Report_Access_Error((g_RegWriteMask[r] & m) ? kBitWriteOnly : kBitNoUse);
}

void Gen_Check_Bit_Write()
{
    if (!checksApply() || bitCheckOutsideRegisters() || pclRuleHit()) {
        return;
    }
    const int r = regIndex();
    if (g_RegDefined[r] & kRegEquRmw) {
        Gen_Report_Access_Error(kRamXModify);
        return;
    }
    const int m = 1 << bitOfLastWord();
    const int readable = g_RegReadMask[r];
    const int writable = g_RegWriteMask[r];
    // The instruction reads the whole register and writes it back: every other writable bit
    // must read back what it holds.
    if ((writable & m) && (writable & ~readable & ~m & 0xFF) == 0) {
        return;
    }
    if (writable & m) {
        Gen_Report_Access_Error(kBitMoveOnly);
    } else {
        Gen_Report_Access_Error((readable & m) ? kBitReadOnly : kBitNoUse);
    }
}

void Gen_Check_Write_Limits(int mode)
{
    const int r = regIndex();
    if ((g_LastWord >> 8) != 0x2D || r < 0 || !(g_RegDefined[r] & kRegWLimit)) {
        return;
    }
    const unsigned i = g_LastWord & 0xFF;
    const unsigned high = ~static_cast<unsigned>(g_RegWriteHighInv[r]) & 0xFF;
    const unsigned low = static_cast<unsigned>(g_RegWriteLowMask[r]) & 0xFF;
    if ((mode & 1) && (i & high) != high) {
        Asm_Report_Error_Fmt(kReportAtCurrent, kErrRamWriteHigh, high);
    }
    if ((mode & 2) && (i & low) != 0) {
        Asm_Report_Error_Fmt(kReportAtCurrent, kErrRamWriteLow, low ^ 0xFF);
    }
    if ((mode & 4) && (i & (high | low)) != 0) {
        Asm_Report_Error_Fmt(kReportAtCurrent, kErrRamWriteLow, low ^ 0xFF);
    }
}

void Gen_Report_Access_Error(int type)
{
    static constexpr int kErrors[] = {kErrRamReadOnly, kErrRamWriteOnly, kErrRamXModify,
                                      kErrRamNoUse,    kErrBitReadOnly,  kErrBitWriteOnly,
                                      kErrBitNoUse,    kErrBitMoveOnly};
    if (type < 0 || type > 7) {
        return;
    }
    if (type == kRamXModify) {
        char name[64];
        registerName(g_OperandValue, name, sizeof name);
        Asm_Report_Error_Fmt(kReportAtCurrent | kReportFails, kErrRamXModify, name,
                             static_cast<unsigned>(g_OperandValue));
        return;
    }
    Asm_Error_Continue(kErrors[type]);
}
