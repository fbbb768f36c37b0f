// The instruction-set table: every row of the three instruction families, and the builder that
// turns it into keyword rows at start-up.
#include "codegen/isa.h"

#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"

namespace kvx {
namespace {

using E = SimExec;

// Holds the instruction set as one compile-time table and turns it, once, into keyword rows. Small
// constexpr helpers shape the table rows, and assertions check the table's make-up and the size of
// the executor pool before anything runs. At start-up Gen_Build_Instruction_Table walks kIsaRows
// from top to bottom, and buildRow picks a row builder by kind and form. Simulator executors, core
// selectors and size variables stand in the table as ids and become pointers at that moment, so
// the chip-record pointers must be set first. Executor lists share one fixed pool.
constexpr std::uint8_t kHeader = 13;
constexpr std::uint8_t kInstr = 5;
constexpr std::uint8_t kAcc = 29;
constexpr std::uint8_t kSize = 66;
constexpr std::uint8_t kOper = 18;

// Opcode forms of the form-2 rows (zero-terminated) and their executors in the same order.
// Native: A,M / M,A / A,#I.
constexpr std::uint16_t kMovOps[] = {0x1E00, 0x1F00, 0x2D00, 0};
// Executor lists have no terminator of their own: the opcode list beside them supplies the length,
// here 3. An opcode added to one list without its executor in the other makes executorList read
// past the end of the executors.
constexpr E kMovExec[] = {E::MovAM, E::MovMA, E::MovAI};
// A,M / M,A / M,#I.
constexpr std::uint16_t kB0movOps[] = {0x2E00, 0x2F00, 0x3000, 0};
constexpr E kB0movExec[] = {E::B0movAM, E::B0movMA, E::B0movRI};
constexpr std::uint16_t kAdcOps[] = {0x1000, 0x1100, 0};
constexpr E kAdcExec[] = {E::AdcAM, E::AdcMA};
constexpr std::uint16_t kAddOps[] = {0x1200, 0x1300, 0x1400, 0};
constexpr E kAddExec[] = {E::AddAM, E::AddMA, E::AddAI};
constexpr std::uint16_t kSbcOps[] = {0x2000, 0x2100, 0};
constexpr E kSbcExec[] = {E::SbcAM, E::SbcMA};
constexpr std::uint16_t kSubOps[] = {0x2200, 0x2300, 0x2400, 0};
constexpr E kSubExec[] = {E::SubAM, E::SubMA, E::SubAI};
constexpr std::uint16_t kAndOps[] = {0x2800, 0x2900, 0x2A00, 0};
constexpr E kAndExec[] = {E::AndAM, E::AndMA, E::AndAI};
constexpr std::uint16_t kOrOps[] = {0x1800, 0x1900, 0x1A00, 0};
constexpr E kOrExec[] = {E::OrAM, E::OrMA, E::OrAI};
constexpr std::uint16_t kXorOps[] = {0x1B00, 0x1C00, 0x1D00, 0};
constexpr E kXorExec[] = {E::XorAM, E::XorMA, E::XorAI};
// A,#I / A,M.
constexpr std::uint16_t kCmprsOps[] = {0x0600, 0x0700, 0};
// Here the immediate form comes first, the reverse of MOV or ADD, so 0x0600 pairs with CmprsAI at
// index 0 and 0x0700 with CmprsAM at index 1. Whoever reorders one list must reorder the other.
constexpr E kCmprsExec[] = {E::CmprsAI, E::CmprsAM};
// PIC-style file-register rows: result to A / result to f.
constexpr std::uint16_t kAddwfOps[] = {0x1200, 0x1300, 0};
// The file-register rows reuse native opcodes: 0x1200 and 0x1300 are the first two forms of ADD.
// Their executors must be the same as there, because a debug session writes executors in table
// order and the later row wins for a shared opcode.
constexpr E kAddwfExec[] = {E::AddAM, E::AddMA};
constexpr std::uint16_t kAndwfOps[] = {0x2800, 0x2900, 0};
constexpr E kAndwfExec[] = {E::AndAM, E::AndMA};
constexpr std::uint16_t kIorwfOps[] = {0x1800, 0x1900, 0};
constexpr E kIorwfExec[] = {E::OrAM, E::OrMA};
constexpr std::uint16_t kXorwfOps[] = {0x1B00, 0x1C00, 0};
constexpr E kXorwfExec[] = {E::XorAM, E::XorMA};
constexpr std::uint16_t kSwapfOps[] = {0x1700, 0x2700, 0};
// One PIC mnemonic spans two native ones here: 0x1700 is SWAP with its result in A, 0x2700 is
// SWAPM, which works in memory. The INCFSZ, DECFSZ, RLF and RRF lists below pair up in the same
// way.
constexpr E kSwapfExec[] = {E::Swap, E::Swapm};
constexpr std::uint16_t kIncfszOps[] = {0x1500, 0x1600, 0};
constexpr E kIncfszExec[] = {E::Incs, E::Incms};
constexpr std::uint16_t kDecfszOps[] = {0x2500, 0x2600, 0};
constexpr E kDecfszExec[] = {E::Decs, E::Decms};
constexpr std::uint16_t kRlfOps[] = {0x0A00, 0x0B00, 0};
constexpr E kRlfExec[] = {E::Rlc, E::Rlcm};
constexpr std::uint16_t kRrfOps[] = {0x0800, 0x0900, 0};
constexpr E kRrfExec[] = {E::Rrc, E::Rrcm};

// The family number travels in the value field as unsigned and buildRow casts it back to signed.
// That is how the end row, written by hand with 0xFFFFFFFF, reaches the header builder as -1.
constexpr IsaRow header(int family, const char* name, IsaSelector selector)
{
    return {kHeader, name, static_cast<std::uint32_t>(family), nullptr, 0, E::None,
            nullptr, nullptr, IsaSize::None, selector};
}
// Form 1: a single opcode with one executor id, which buildRow resolves through Sim_Executor.
constexpr IsaRow one(const char* name, std::uint16_t opcode, KEYWORD_HANDLER encode, E exec)
{
    return {kInstr, name, opcode, encode, 1, exec, nullptr, nullptr, IsaSize::None,
            IsaSelector::None};
}
// Form 2: value stays 0 because the opcodes live in the list. The row stores bare pointers, so
// both arrays must have static storage, as the constants above do.
constexpr IsaRow list(const char* name, const std::uint16_t* ops, const E* execs,
                      KEYWORD_HANDLER encode)
{
    return {kInstr, name, 0, encode, 2, E::None, ops, execs, IsaSize::None, IsaSelector::None};
}
// Form 0: the row names no executor. Several of these rows are special cases of another opcode:
// SETC is 0x6A86, which is B0BSET 0x6800 with bit 2 (0x0200) and address 86h, so it falls in the
// range of a row that does name one. Others, such as SUBWF, have opcode 0 and leave the words to
// the encoder.
constexpr IsaRow none(const char* name, std::uint16_t opcode, KEYWORD_HANDLER encode)
{
    return {kInstr, name, opcode, encode, 0, E::None, nullptr, nullptr, IsaSize::None,
            IsaSelector::None};
}
// Used by the native and the PIC-style family, so the name A is entered twice, once under each
// header.
constexpr IsaRow accumulator()
{
    return {kAcc, "A", 0, nullptr, 0, E::None, nullptr, nullptr, IsaSize::None,
            IsaSelector::None};
}
// The address is known only at start-up, so the row carries an id and sizeSource turns it into a
// pointer later. The value field stays 0; the number is reached through the entry's source.
constexpr IsaRow size(const char* name, IsaSize source)
{
    return {kSize, name, 0, nullptr, 0, E::None, nullptr, nullptr, source, IsaSelector::None};
}
// The operator number goes into value and passes through buildRow's default branch unchanged.
constexpr IsaRow oper(const char* name, std::uint32_t number)
{
    return {kOper, name, number, nullptr, 0, E::None, nullptr, nullptr, IsaSize::None,
            IsaSelector::None};
}

}  // namespace

// Rows stand under the header of their family. A missing initializer would compile as a
// zero-filled row, but the kind counts asserted below add up to 4 + 100 + 2 + 6 + 2 = 114, the
// size of the array, so such a row cannot pass. Adding a row therefore means changing kIsaRowCount
// and the count of its group together. ROMWRT and SMOV share 0x0100; of the two, SMOV names the
// executor.
constexpr IsaRow kIsaRows[kIsaRowCount] = {
    header(kFamilyKvx8Base, "KVX8BASE", IsaSelector::Base),
    accumulator(),
    // mnemonic   opcode(s)                   encoder                  executor(s)
    list("MOV", kMovOps, kMovExec, Gen_Encode_Alu3),        // 0001 111m / 0001 1111 / 0010 1101
    list("B0MOV", kB0movOps, kB0movExec, Gen_Encode_B0mov), // 0010 1110 / 0010 1111 / 0011 rrrr
    one("XCH", 0x2C00, Gen_Encode_Xch, E::Xch),            // 0010 1100 mmmm mmmm
    none("MOVC1", 0x0D01, Gen_Encode_Wide_Word),           // 0000 1101 0000 0001
    none("MOVCM", 0x0D02, Gen_Encode_Wide_Word),           // 0000 1101 0000 0010
    none("MOVCS", 0x0D03, Gen_Encode_Wide_Word),           // 0000 1101 0000 0011
    list("ADC", kAdcOps, kAdcExec, Gen_Encode_Alu2),       // 0001 0000 / 0001 0001
    list("ADD", kAddOps, kAddExec, Gen_Encode_Alu3),       // 0001 0010 / 0011 / 0100
    list("SBC", kSbcOps, kSbcExec, Gen_Encode_Alu2),       // 0010 0000 / 0010 0001
    list("SUB", kSubOps, kSubExec, Gen_Encode_Alu3),       // 0010 0010 / 0011 / 0100
    one("B0ADD", 0x0300, Gen_Encode_Add_To_Mem, E::B0add), // 0000 0011 mmmm mmmm
    list("AND", kAndOps, kAndExec, Gen_Encode_Alu3),       // 0010 1000 / 1001 / 1010
    list("OR", kOrOps, kOrExec, Gen_Encode_Alu3),          // 0001 1000 / 1001 / 1010
    list("XOR", kXorOps, kXorExec, Gen_Encode_Alu3),       // 0001 1011 / 1100 / 1101
    list("CMPRS", kCmprsOps, kCmprsExec, Gen_Encode_Cmprs),// 0000 0110 iiii / 0000 0111 mmmm
    one("CLR", 0x2B00, Gen_Encode_Mem_Write, E::Clr),      // 0010 1011 mmmm mmmm
    one("BCLR", 0x4000, Gen_Encode_Bit, E::Bclr),          // 0100 0bbb mmmm mmmm
    one("BSET", 0x4800, Gen_Encode_Bit, E::Bset),          // 0100 1bbb
    one("BTS0", 0x5000, Gen_Encode_Bit, E::Bts0),          // 0101 0bbb
    one("BTS1", 0x5800, Gen_Encode_Bit, E::Bts1),          // 0101 1bbb
    one("B0BCLR", 0x6000, Gen_Encode_Bit, E::B0bclr),      // 0110 0bbb
    one("B0BSET", 0x6800, Gen_Encode_Bit, E::B0bset),      // 0110 1bbb
    one("B0BTS0", 0x7000, Gen_Encode_Bit, E::B0bts0),      // 0111 0bbb
    one("B0BTS1", 0x7800, Gen_Encode_Bit, E::B0bts1),      // 0111 1bbb
    one("SWAP", 0x1700, Gen_Encode_Mem_To_Acc, E::Swap),   // 0001 0111 mmmm mmmm
    one("SWAPM", 0x2700, Gen_Encode_Mem_In_Place, E::Swapm),
    one("RRC", 0x0800, Gen_Encode_Mem_To_Acc, E::Rrc),
    one("RRCM", 0x0900, Gen_Encode_Mem_In_Place, E::Rrcm),
    one("RLC", 0x0A00, Gen_Encode_Mem_To_Acc, E::Rlc),
    one("RLCM", 0x0B00, Gen_Encode_Mem_In_Place, E::Rlcm),
    one("INCS", 0x1500, Gen_Encode_Mem_To_Acc, E::Incs),
    one("INCMS", 0x1600, Gen_Encode_Mem_In_Place, E::Incms),
    one("DECS", 0x2500, Gen_Encode_Mem_To_Acc, E::Decs),
    one("DECMS", 0x2600, Gen_Encode_Mem_In_Place, E::Decms),
    one("JMP", 0x8000, Gen_Encode_Jump, E::Jmp),           // 10aa aaaa aaaa aaaa
    one("CALL", 0xC000, Gen_Encode_Jump, E::Call),         // 11aa aaaa aaaa aaaa
    one("RET", 0x0E00, Gen_Encode_Ret, E::Ret),            // 0000 1110 0000 0000
    one("RETI", 0x0F00, Gen_Encode_Reti, E::Reti),         // 0000 1111 0000 0000
    one("MOVC", 0x0D00, Gen_Encode_Fixed, E::Movc),        // 0000 1101 0000 0000
    one("DAA", 0x0C66, Gen_Encode_Daa, E::Daa),            // 0000 1100 0110 0110
    one("NOP", 0x0000, Gen_Encode_Fixed, E::Nop),          // 0000 0000 0000 0000
    one("PUSH", 0x0400, Gen_Encode_Push_Pop, E::Push),     // 0000 0100 0000 0000
    one("POP", 0x0500, Gen_Encode_Push_Pop, E::Pop),       // 0000 0101 0000 0000
    one("MUL", 0x3800, Gen_Encode_Mul, E::Mul),            // 0011 1000 mmmm mmmm
    one("SJMP", 0x3A00, Gen_Encode_Short_Jump, E::Sjmp),   // 0011 101a aaaa aaaa
    one("SCALL", 0x3C00, Gen_Encode_Short_Jump, E::Scall), // 0011 110a aaaa aaaa
    one("RETLW", 0x3F00, Gen_Encode_Retlw, E::Retlw),      // 0011 1111 iiii iiii
    none("ROMWRT", 0x0100, Gen_Encode_Romwrt),             // 0000 0001 0000 0000 (runs as SMOV)
    one("B0XCH", 0x0200, Gen_Encode_Xch, E::B0xch),        // 0000 0010 mmmm mmmm
    one("SMOV", 0x0100, Gen_Encode_Add_To_Mem, E::Smov),   // 0000 0001 mmmm mmmm
    size("@CODE_SIZE", IsaSize::CodeSize),
    size("@ROM_SIZE", IsaSize::RomSize),
    size("@RAM_SIZE", IsaSize::RamSize),
    size("@USED_SIZE", IsaSize::UsedSize),
    size("@LCD_SIZE", IsaSize::LcdSize),
    size("@LCD_BITS", IsaSize::LcdBits),

    header(kFamilyKvx82x, "KVX82X", IsaSelector::Wide),

    header(kFamilyPic2Kvx, "PIC2KVX", IsaSelector::Pic),
    accumulator(),
    one("SUBLW", 0x2400, Gen_Encode_Pic_Literal, E::SubAI),     // SUB A,#k
    none("SUBWF", 0, Gen_Encode_Pic_Subwf),                    // XCH / SUB / XCH
    one("ADDLW", 0x1400, Gen_Encode_Pic_Literal, E::AddAI),     // ADD A,#k
    list("ADDWF", kAddwfOps, kAddwfExec, Gen_Encode_Pic_File),  // ADD A,f / ADD f,A
    one("ANDLW", 0x2A00, Gen_Encode_Pic_Literal, E::AndAI),
    list("ANDWF", kAndwfOps, kAndwfExec, Gen_Encode_Pic_File),
    one("IORLW", 0x1A00, Gen_Encode_Pic_Literal, E::OrAI),
    list("IORWF", kIorwfOps, kIorwfExec, Gen_Encode_Pic_File),
    one("XORLW", 0x1D00, Gen_Encode_Pic_Literal, E::XorAI),
    list("XORWF", kXorwfOps, kXorwfExec, Gen_Encode_Pic_File),
    list("SWAPF", kSwapfOps, kSwapfExec, Gen_Encode_Pic_File),  // SWAP f / SWAPM f
    one("MOVLW", 0x2D00, Gen_Encode_Pic_Literal, E::MovAI),     // MOV A,#k
    one("MOVWF", 0x1F00, Gen_Encode_Mem_Write, E::MovMA),       // MOV f,A
    one("MOVFW", 0x1E00, Gen_Encode_Mem_To_Acc, E::MovAM),      // MOV A,f
    none("MOVF", 0, Gen_Encode_Pic_Movf),
    one("NOP", 0x0000, Gen_Encode_Fixed, E::Nop),
    list("INCFSZ", kIncfszOps, kIncfszExec, Gen_Encode_Pic_File), // INCS f / INCMS f
    list("DECFSZ", kDecfszOps, kDecfszExec, Gen_Encode_Pic_File), // DECS f / DECMS f
    list("RLF", kRlfOps, kRlfExec, Gen_Encode_Pic_File),          // RLC f / RLCM f
    list("RRF", kRrfOps, kRrfExec, Gen_Encode_Pic_File),          // RRC f / RRCM f
    none("INCF", 0x1500, Gen_Encode_Pic_Incdec),               // INCS / INCMS, then NOP
    none("DECF", 0x2500, Gen_Encode_Pic_Incdec),               // DECS / DECMS, then NOP
    one("BCF", 0x4000, Gen_Encode_Pic_Bit, E::Bclr),            // BCLR f.b
    one("BSF", 0x4800, Gen_Encode_Pic_Bit, E::Bset),            // BSET f.b
    one("BTFSC", 0x5000, Gen_Encode_Pic_Bit, E::Bts0),          // BTS0 f.b
    one("BTFSS", 0x5800, Gen_Encode_Pic_Bit, E::Bts1),          // BTS1 f.b
    one("CLRF", 0x2B00, Gen_Encode_Mem_Write, E::Clr),          // CLR f
    none("CLRW", 0x2D00, Gen_Encode_Fixed),                    // MOV A,#0
    none("CLRWDT", 0x6ECA, Gen_Encode_Fixed),                  // B0BSET 0CAh.6
    none("SLEEP", 0x6BCA, Gen_Encode_Fixed),                   // B0BSET 0CAh.3
    none("CLRZ", 0x6086, Gen_Encode_Fixed),                    // B0BCLR 86h.0
    none("SETZ", 0x6886, Gen_Encode_Fixed),                    // B0BSET 86h.0
    none("CLRDC", 0x6186, Gen_Encode_Fixed),                   // B0BCLR 86h.1
    none("SETDC", 0x6986, Gen_Encode_Fixed),                   // B0BSET 86h.1
    none("CLRC", 0x6286, Gen_Encode_Fixed),                    // B0BCLR 86h.2
    none("SETC", 0x6A86, Gen_Encode_Fixed),                    // B0BSET 86h.2
    none("SKPZ", 0x7886, Gen_Encode_Fixed),                    // B0BTS1 86h.0
    none("SKPNZ", 0x7086, Gen_Encode_Fixed),                   // B0BTS0 86h.0
    none("SKPDC", 0x7986, Gen_Encode_Fixed),                   // B0BTS1 86h.1
    none("SKPNDC", 0x7186, Gen_Encode_Fixed),                  // B0BTS0 86h.1
    none("SKPC", 0x7A86, Gen_Encode_Fixed),                    // B0BTS1 86h.2
    none("SKPNC", 0x7286, Gen_Encode_Fixed),                   // B0BTS0 86h.2
    none("RETLW", 0, Gen_Encode_Pic_Retlw),
    none("COMF", 0, Gen_Encode_Pic_Comf),
    none("TRIS", 0, Gen_Encode_Pic_Tris),
    none("OPTION", 0, Gen_Encode_Pic_Option),
    one("RETFIE", 0x0F00, Gen_Encode_Fixed, E::Reti),          // RETI
    one("RETURN", 0x0E00, Gen_Encode_Fixed, E::Ret),           // RET
    one("GOTO", 0x8000, Gen_Encode_Jump, E::Jmp),
    one("CALL", 0xC000, Gen_Encode_Jump, E::Call),
    oper("HIGH", 11),
    oper("LOW", 12),

    {kHeader, "-1", 0xFFFFFFFFu, nullptr, 0, E::None, nullptr, nullptr, IsaSize::None,
     IsaSelector::None},
};

namespace {

// Counts the rows of one kind at compile time, so that a wrong table stops the build and not the
// program.
constexpr int countKind(std::uint8_t kind)
{
    int n = 0;
    for (const IsaRow& row : kIsaRows) {
        n += row.kind == kind ? 1 : 0;
    }
    return n;
}
// The end row has kind 13 as well, so three families give 4. A new family needs this number
// raised.
static_assert(countKind(kHeader) == 4, "three family headers and the end row");
// Native and PIC rows are counted as one sum, so a row moved from one family to the other still
// passes.
static_assert(countKind(kInstr) == kIsaNativeCount + kIsaPicCount, "100 instruction rows");
static_assert(countKind(kAcc) == 2 && countKind(kSize) == 6 && countKind(kOper) == 2);

// Adds up the opcode forms of the form-2 rows, which is the number of pool slots the build will
// take: 27 for the ten native lists and 18 for the nine PIC lists, 45 in all.
constexpr int listedForms()
{
    int n = 0;
    for (const IsaRow& row : kIsaRows) {
        // Rows of other forms have a null opcodes pointer, so the form must be tested before the
        // list is read.
        if (row.form == 2) {
            for (int i = 0; row.opcodes[i] != 0; ++i) {
                ++n;
            }
        }
    }
    return n;
}

// Executor lists of the form-2 rows, filled when the rows are built (the simulator's routines
// are found through their ids at that moment).
constexpr int kExecPoolSize = 64;
// executorList takes slots without a bounds test and relies on this assertion instead. With 45
// forms in use, 19 slots are left.
static_assert(listedForms() <= kExecPoolSize, "the executor lists fit their pool");
// A fixed array and not a growing container, because keyword rows are given pointers into it and
// its elements must stay where they are.
SIM_EXECUTOR g_ExecPool[kExecPoolSize];
// Index of the next free slot; executorList moves it forward by the length of the list it stored.
int g_ExecPoolUsed = 0;

// Doubles as the mark that the table has been built: null until the first row exists.
KEYWORD_ENTRY* g_IsaFirstRow = nullptr;

// Maps the id in a header row to the simulator routine that selects its core. The end row has the
// id None and so gets a null routine.
SIM_EXECUTOR selectorRoutine(IsaSelector selector)
{
    switch (selector) {
    case IsaSelector::Base: return Sim_Select_Core_Base;
    case IsaSelector::Wide: return Sim_Select_Core_Wide;
    case IsaSelector::Pic: return Sim_Select_Core_Pic;
    case IsaSelector::None: break;
    }
    return nullptr;
}

// The variable that supplies a size symbol's value. The code and ROM sizes are taken through
// the chip record's pointers as they stand now.
const std::uint32_t* sizeSource(IsaSize size)
{
    switch (size) {
    // The address is taken, not the number, so a later change of the size is seen through the
    // entry. Pointing g_CodeSizePtr elsewhere afterwards is not, because the entry was given the
    // pointer chosen here. When the pointer is null, the chip record's own field serves.
    case IsaSize::CodeSize: return g_CodeSizePtr != nullptr ? g_CodeSizePtr : &g_ChipRecord.codeSize;
    case IsaSize::RomSize: return g_RomSizePtr != nullptr ? g_RomSizePtr : &g_ChipRecord.romSize;
    // The cast changes only how the variable is read: as a 32-bit unsigned number, so the variable
    // must stay 32 bits wide.
    case IsaSize::RamSize: return reinterpret_cast<const std::uint32_t*>(&g_RamSizeDeclared);
    case IsaSize::UsedSize: return &g_HighestUsed;
    case IsaSize::LcdSize: return reinterpret_cast<const std::uint32_t*>(&g_LcdSize);
    case IsaSize::LcdBits: return reinterpret_cast<const std::uint32_t*>(&g_LcdBits);
    case IsaSize::None: break;
    }
    return nullptr;
}

// Resolves the executor ids of a form-2 row into the next free run of the pool and returns its
// start. MOV, the first such row, takes slots 0 to 2, B0MOV 3 to 5 and ADC 6 to 7. The run keeps
// the order of the opcode forms, so one index fits both lists.
const SIM_EXECUTOR* executorList(const IsaRow& row)
{
    SIM_EXECUTOR* list = g_ExecPool + g_ExecPoolUsed;
    const int n = opcodeFormCount(row.opcodes);
    for (int i = 0; i < n; ++i) {
        list[i] = Sim_Executor(row.execs[i]);
    }
    g_ExecPoolUsed += n;
    return list;
}

// Chooses the builder by kind, then for instructions by form, and returns the entry it built.
KEYWORD_ENTRY* buildRow(const IsaRow& row)
{
    switch (row.kind) {
    case kHeader:
        return Gen_Keyword_Table_Header(static_cast<std::int32_t>(row.value), -1, row.name,
                                        selectorRoutine(row.selector));
    case kInstr:
        if (row.form == 2) {
            return Gen_Keyword_Entry_Init_List(kInstr, row.name, row.opcodes, executorList(row),
                                               row.encode);
        }
        if (row.form == 1) {
            return Gen_Keyword_Entry_Init_Single(kInstr, row.name, row.value,
                                                 Sim_Executor(row.exec), row.encode);
        }
        // Form 0 still hands its opcode to the entry; only the executor is null.
        return Gen_Keyword_Entry_Init_Full(kInstr, row.name, row.value, nullptr, row.encode, 0);
    case kSize: {
        KEYWORD_ENTRY* entry = Gen_Keyword_Entry_Init(kSize, row.name, 0, nullptr);
        // The general builder has no parameter for a source, so it is filled in afterwards.
        entry->source = sizeSource(row.size);
        return entry;
    }
    default:
        // Reached by the accumulator and the operator keywords.
        return Gen_Keyword_Entry_Init(row.kind, row.name, row.value, nullptr);
    }
}

}  // namespace

// Entry i of the result belongs to kIsaRows[i], since the rows are built in that order and lie
// next to each other.
KEYWORD_ENTRY* isaKeywordRows()
{
    return g_IsaFirstRow;
}

// A null list counts as 0 forms, and {0x1E00, 0x1F00, 0x2D00, 0} as 3. Since zero ends the list,
// opcode 0x0000 cannot be a listed form; NOP has a form-1 row.
int opcodeFormCount(const std::uint16_t* forms)
{
    int n = 0;
    while (forms != nullptr && forms[n] != 0) {
        ++n;
    }
    return n;
}

}  // namespace kvx

void Gen_Build_Instruction_Table()
{
    // A second pass would add the 114 rows again and ask for another 45 pool slots, 90 in all
    // against the 64 there are.
    if (kvx::g_IsaFirstRow != nullptr) {
        return;
    }
    for (int i = 0; i < kvx::kIsaRowCount; ++i) {
        KEYWORD_ENTRY* entry = kvx::buildRow(kvx::kIsaRows[i]);
        if (i == 0) {
            kvx::g_IsaFirstRow = entry;
        }
    }
}

KEYWORD_ENTRY* Gen_Keyword_Entry_Init_Single(int kind, const char* name, std::uint32_t opcode,
                                             SIM_EXECUTOR executor, KEYWORD_HANDLER encoder)
{
    return Gen_Keyword_Entry_Init_Full(kind, name, opcode, executor, encoder, 1);
}

KEYWORD_ENTRY* Gen_Keyword_Entry_Init_List(int kind, const char* name,
                                           const std::uint16_t* opcodes,
                                           const SIM_EXECUTOR* executors, KEYWORD_HANDLER encoder)
{
    // Opcode and executor are left 0 and null here; form 2 sends readers to the two lists instead.
    KEYWORD_ENTRY* entry = Gen_Keyword_Entry_Init_Full(kind, name, 0, nullptr, encoder, 2);
    // Both lists must have the same order and outlive the entry. For table rows the opcodes are
    // the constants at the top and the executors a run of g_ExecPool.
    entry->opcodes = opcodes;
    entry->execList = executors;
    return entry;
}

// The single and list builders both end here. The opcode and executor lists and the size source
// are not touched; a caller that needs them sets them on the returned entry.
KEYWORD_ENTRY* Gen_Keyword_Entry_Init_Full(int kind, const char* name, std::uint32_t value,
                                           SIM_EXECUTOR executor, KEYWORD_HANDLER encoder,
                                           int form)
{
    KEYWORD_ENTRY* entry = kvx::newKeywordRow();
    // The kind is cut to one byte, so kinds must stay below 256.
    entry->kind = static_cast<std::uint8_t>(kind);
    entry->value = value;
    entry->handler = encoder;
    entry->exec = executor;
    entry->form = static_cast<std::uint32_t>(form);
    entry->name = name;
    return entry;
}
