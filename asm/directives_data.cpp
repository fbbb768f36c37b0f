// The data directives: DB, DW, DC and DD put bytes and words into the ROM image, DR gives RAM
// bytes their initial values in the simulated RAM image, DS reserves storage.
#include <cstdint>
#include <string>
#include <vector>

#include "asm/arena.h"
#include "asm/assemble.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_numbers.h"
#include "asm/expr.h"
#include "asm/forward_refs.h"
#include "asm/input.h"
#include "asm/kinds.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/symbols.h"
#include "codegen/build_state.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"
#include "codegen/operand_kinds.h"
#include "services/sim_services.h"

namespace {


using kvx::tokenIsChar;
using kvx::statementEnded;

using kvx::isLineEndChar;

// After an item: true when another item follows (its first token is current), false at the
// end of the statement. Items are separated by a comma or by blanks.
bool nextItem()
{
    if (statementEnded())
        return false;
    if (tokenIsChar(',')) {
        Asm_Next_Token();
        return true;
    }
    if (g_SpaceBefore)
        return true;
    Asm_Error_Skip_Line(kErrNeedSpace);
}

// A double-quoted string whose opening quote is the current token, taken as it is written (no
// escapes). The token after the closing quote is read.
std::string rawString()
{
    std::string text;
    for (;;) {
        const int c = g_CurChar;
        if (c == -1 || isLineEndChar(c))
            Asm_Error(kErrBadString);
        Asm_Next_Char();
        if (c == '"')
            break;
        text += static_cast<char>(c);
    }
    Asm_Next_Token();
    return text;
}

// A string item of DW, DC and DD whose opening quote is the current token: its bytes with the
// escapes decoded; strings that follow after blanks, comments and line continuations continue
// it. A "/" that starts no comment after it is a bad string.
std::string escapedString()
{
    Asm_Unread_Char('"');
    Asm_Scan_String_Items();
    std::string text(g_TokenText, g_TokenEnd);
    if (g_CurChar == '/')
        Asm_Error(kErrBadString);
    Asm_Next_Token();
    return text;
}

// A label in front of a data statement of the code segment: a code label at the location
// counter, which ends the current ROM label.
void codeLabel(SYMBOL_ENTRY* label, bool endsRomLabel)
{
    if (label == nullptr)
        return;
    Asm_Define_Label_Here(label, kvx::kKindCode);
    if (endsRomLabel)
        Asm_Close_Rom_Label(label);
}

// DW, DC and DD: items of itemSize bytes emitted by emit.
template <class Emit>
void wordItems(SYMBOL_ENTRY* label, int itemSize, int operandKind, Emit emit)
{
    g_FlowState = kFlowNormal;
    if (!kvx::inCodeSegment())
        Asm_Check_Code_Allowed();
    codeLabel(label, true);
    Asm_Next_Token();
    for (;;) {
        if (statementEnded())
            break;
        if (tokenIsChar('\\')) {
            // A line continuation: the items go on in the next line.
            Asm_Skip_To_Line_End();
            Asm_Next_Token();
            continue;
        }
        if (tokenIsChar('"')) {
            const std::string text = escapedString();
            std::uint32_t item = 0;
            int filled = 0;
            for (const char c : text) {
                item |= static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << (8 * filled);
                if (++filled == itemSize) {
                    emit(item);
                    item = 0;
                    filled = 0;
                }
            }
            if (filled != 0)
                emit(item);
        } else {
            g_TokenPushedBack = 1;
            emit(Asm_Eval_Operand(operandKind).value);
        }
        if (!nextItem())
            break;
    }
    g_LastLabelAddress = g_LocationCounter;
}

// One byte of DR at the location counter; reserved bytes get no value.
void storeRamByte(int byte, bool& first)
{
    if (g_SegmentKind == kSegmentData && g_LocationCounter >= static_cast<std::uint32_t>(g_RamSize))
        Asm_Error_Skip_Statement(kErrOverRam);
    // The simulated RAM image has a cell for every data address below 0x4000 only.
    if (g_LocationCounter >= kvx::kSimChipRamCells)
        Asm_Error_Skip_Statement(kErrOverRam);
    if (byte >= 0)
        kvx::storeSimRamCell(g_LocationCounter, byte);
    if (first) {
        first = false;
        if (g_OutputOk && g_ListingState == kvx::kListCapturing)
            Gen_Add_Listing_Record(static_cast<std::uint16_t>(byte >= 0 ? byte : 0));
    }
    ++g_LocationCounter;
    g_ListAddr = g_LocationCounter;
}

bool tokenIsDup()
{
    return g_Token.cls > kvx::kKindChar && g_TokenText != nullptr &&
           kvx::sameNameNoCase(g_TokenText, "dup");
}

}  // namespace

namespace kvx {

void dbDirective(SYMBOL_ENTRY* label)
{
    g_FlowState = kFlowNormal;
    codeLabel(label, false);
    if (!kvx::inCodeSegment())
        Asm_Check_Code_Allowed();
    g_EmitIsCode = 0;
    int low = -1;
    const auto put = [&low](std::uint32_t byte) {
        if (low < 0) {
            low = static_cast<int>(byte & 0xFF);
            return;
        }
        Gen_Emit_Data_Word(static_cast<std::uint16_t>(low | ((byte & 0xFF) << 8)));
        low = -1;
    };
    Asm_Next_Token();
    for (;;) {
        if (statementEnded())
            break;
        if (tokenIsChar('"')) {
            for (const char c : rawString())
                put(static_cast<unsigned char>(c));
        } else {
            g_TokenPushedBack = 1;
            put(Asm_Eval_Operand(low < 0 ? kOperandLowByte : kOperandHighByte).value);
        }
        if (!nextItem())
            break;
    }
    if (low >= 0)
        Gen_Emit_Data_Word(static_cast<std::uint16_t>(low));
    g_LastLabelAddress = g_LocationCounter;
}

void dwDirective(SYMBOL_ENTRY* label)
{
    g_EmitIsCode = 0;
    wordItems(label, 2, kOperandWord,
              [](std::uint32_t v) { Gen_Emit_Data_Word(static_cast<std::uint16_t>(v)); });
}

void dcDirective(SYMBOL_ENTRY* label)
{
    // The words are code words: the line is a code line with its source record.
    g_EmitIsCode = 1;
    g_CurPos.attr = 3;
    wordItems(label, 2, kOperandWord, [](std::uint32_t v) {
        g_EmitIsCode = 1;
        Gen_Emit_Word(static_cast<std::uint16_t>(v));
    });
}

void ddDirective(SYMBOL_ENTRY* label)
{
    g_EmitIsCode = 0;
    wordItems(label, 4, kOperandDouble, [](std::uint32_t v) {
        Gen_Emit_Data_Word(static_cast<std::uint16_t>(v & 0xFFFF));
        Gen_Emit_Data_Word(static_cast<std::uint16_t>(v >> 16));
    });
}

void drDirective(SYMBOL_ENTRY* label)
{
    if (g_SegmentKind != kSegmentData)
        Asm_Check_Code_Allowed();
    if (label != nullptr)
        Asm_Define_Data_Here(label, kKindRomData, (1u << 16) + g_LocationCounter);
    bool first = true;
    Asm_Next_Token();
    for (;;) {
        if (statementEnded())
            break;
        std::uint64_t repeat = 1;
        for (;;) {
            if (tokenIsChar('"')) {
                const std::string text = rawString();
                for (std::uint64_t r = 0; r < repeat && !text.empty(); ++r)
                    for (const char c : text)
                        storeRamByte(static_cast<unsigned char>(c), first);
                break;
            }
            if (tokenIsChar('?')) {
                for (std::uint64_t r = 0; r < repeat; ++r)
                    storeRamByte(-1, first);
                Asm_Next_Token();
                break;
            }
            // Read quietly: the word "dup" after the value is no undefined name.
            g_TokenPushedBack = 1;
            g_OperandKind = kOperandQuietValue;
            const std::uint32_t value = Asm_Evaluate().value;
            if (tokenIsDup()) {
                repeat *= value;
                Asm_Next_Token();
                continue;
            }
            if (value >= 0x100)
                Asm_Error_Skip_Statement(kErrOver0x100);
            for (std::uint64_t r = 0; r < repeat; ++r)
                storeRamByte(static_cast<int>(value), first);
            break;
        }
        if (!nextItem())
            break;
    }
}

void dsDirective(SYMBOL_ENTRY* label)
{
    if (kvx::inCodeSegment())
        Asm_Check_Code_Allowed();
    if (g_ListingState == kListCapturing)
        Asm_Add_Listing_Record(g_LocationCounter, kListKindLine, 0);
    const std::uint32_t n = Asm_Eval_Expr().value;
    if (label != nullptr) {
        if (g_SegmentKind == kSegmentData) {
            const std::uint8_t kind = g_LibraryMode ? kKindRomDataReloc : kKindRomData;
            Asm_Define_Data_Here(label, kind, (n << 16) + g_LocationCounter);
            label->listLink = g_RomDataLabelList;
            g_RomDataLabelList = Asm_Symbol_Ref(label);
        } else if (g_SegmentKind == kSegmentConst) {
            Asm_Stamp_Position(label);
            label->Resolve(kKindValue, g_LocationCounter);
        }
    }
    if (n == 0) {
        Asm_Set_Location(g_LocationCounter);
        return;
    }
    // A count that would run past the top of the address range ends there, where every range
    // check of a memory segment refuses it.
    const std::uint64_t last = std::uint64_t{g_LocationCounter} + n - 1;
    const std::uint32_t end = last > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(last);
    // A block of bank 0 may not run from 0x7F into the system registers at 0x80.
    if (g_SegmentKind == kSegmentData && g_LocationCounter < 256 && end > 127)
        Asm_Error_Abort(kErrOverRamBank);
    Asm_Set_Location(end);
    g_LocationCounter = end + 1;
}

}  // namespace kvx
