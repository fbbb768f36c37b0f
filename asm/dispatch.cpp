// The statement dispatcher: labels, "=" assignments, macros, directives and instructions, by the
// class of a statement's first token.
#include <cstring>
#include <string>

#include "asm/assemble.h"
#include "asm/diagnostics.h"
#include "asm/directives.h"
#include "asm/error_numbers.h"
#include "asm/expr.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/macros.h"
#include "asm/procedures.h"
#include "asm/symbols.h"
#include "asm/text_macros.h"
#include "codegen/build_state.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/operand_kinds.h"
#include "platform/paths.h"
#include "services/shell_services.h"

namespace {

constexpr int kTextExpansions = 20;
constexpr std::uint32_t kStatusEvery = 500;

bool isChar(const TOKEN_VALUE& t, std::uint32_t c)
{
    return t.cls == kvx::kKindChar && t.value == c;
}

bool statementEnded()
{
    return isChar(g_Token, kTokenLineEnd) || isChar(g_Token, kTokenEof);
}

void endCheck()
{
    if (!statementEnded())
        Asm_Error_Skip_Statement(kErrDetropChar);
}

// The number of the "=" operator in the operator table.
int assignOperator()
{
    static const int number = [] {
        for (const EXPR_OPERATOR& op : g_ExprOperators)
            if (std::strcmp(op.text, "=") == 0)
                return static_cast<int>(op.number);
        return -1;
    }();
    return number;
}

bool isAssign(const TOKEN_VALUE& t)
{
    return t.cls == kvx::kKindOperator && static_cast<int>(t.value & 0xFF) == assignOperator();
}

const KEYWORD_ENTRY* currentRow()
{
    if (g_CurEntry == nullptr || !kvx::isKeywordRow(g_CurEntry))
        return nullptr;
    return static_cast<const KEYWORD_ENTRY*>(g_CurEntry);
}

SYMBOL_ENTRY* currentSymbol()
{
    if (g_CurEntry == nullptr || kvx::isKeywordRow(g_CurEntry))
        return nullptr;
    return static_cast<SYMBOL_ENTRY*>(g_CurEntry);
}

// Runs a keyword row's statement routine; a row whose routine is not there yet is an unknown
// statement.
void runRow(const KEYWORD_ENTRY* row, SYMBOL_ENTRY* name)
{
    if (row == nullptr || row->handler == nullptr)
        Asm_Error_Skip_Statement(kErrUnknownCommand);
    row->handler(*row, name);
}

// The current token becomes a line end, so that the next call starts a new statement with what
// follows on the same line.
void tokenToLineEnd()
{
    Asm_Token_Set_Char(&g_Token, static_cast<int>(kTokenLineEnd));
    g_CurEntry = nullptr;
}

// Shows the line of the statement in the assembly status window when it is 500 or more lines
// away from the one shown last. Every statement is looked at, not only empty lines, so that a
// long source without empty lines shows its progress as well.
void showProgress()
{
    const std::uint32_t line = g_CurPos.line;
    if (line == 0 || line == 0xFFFFFFFFu)
        return;
    const std::uint32_t diff =
        line > g_LastStatusLine ? line - g_LastStatusLine : g_LastStatusLine - line;
    if (diff >= kStatusEvery) {
        g_LastStatusLine = line;
        Ide_Asm_Status_Set_Line(line);
    }
}

// Blanks after the current token's name and the word of letters and digits that follows them,
// read as plain characters.
void readBlanksAndWord(std::string& blanks, std::string& word)
{
    while (g_CurChar == ' ' || g_CurChar == '\t') {
        blanks.push_back(static_cast<char>(g_CurChar));
        Asm_Next_Char();
    }
    while (g_CurChar != -1 && (Asm_Char_Class(g_CurChar) & (kCharLetter | kCharDigit)) != 0) {
        word.push_back(static_cast<char>(g_CurChar));
        Asm_Next_Char();
    }
}

// Reads a text in place of the last count + 1 characters; the text is kept in the frame's own
// data, so it lives exactly as long as the frame.
void pushOwnedText(int count, const std::string& text)
{
    INPUT_FRAME* rec = Asm_Next_Frame_Record();
    unsigned char* data = Asm_Frame_Data(rec);
    if (data + text.size() + 1 + 4 > g_InputLimit)
        Asm_Error_Abort(kErrOverBuf2);
    std::memcpy(data, text.c_str(), text.size() + 1);
    g_FrameDataEnd = data + text.size() + 1;
    Asm_Push_Text(count, reinterpret_cast<const char*>(data));
}

// A text macro at the start of a statement; true when the dispatcher must start over.
bool textMacroStatement(int& expansions)
{
    SYMBOL_ENTRY* sym = currentSymbol();
    if (sym == nullptr)
        Asm_Error_Skip_Statement(kErrSyntax);
    const int nameLen = static_cast<int>(std::strlen(sym->Name()));
    const char* text = Asm_Stored_Text(sym->value);
    if (g_CurChar == ':') {
        if (expansions-- == 0)
            Asm_Error_Abort(kErrOverTextEqu);
        pushOwnedText(nameLen - 1, text ? text : "");
        tokenToLineEnd();
        return true;
    }
    std::string blanks, word;
    readBlanksAndWord(blanks, word);
    if (kvx::equalsNoCase(word, "TEXTEQU")) {
        Asm_Textequ_Directive(sym);
    } else if (kvx::equalsNoCase(word, "CATSTR")) {
        Asm_Catstr_Directive(sym);
    } else if (kvx::equalsNoCase(word, "SUBSTR")) {
        Asm_Substr_Directive(sym);
    } else {
        if (expansions-- == 0)
            Asm_Error_Abort(kErrOverTextEqu);
        const std::string replaced = std::string(text ? text : "") + blanks + word;
        pushOwnedText(nameLen + static_cast<int>(blanks.size() + word.size()) - 1, replaced);
        tokenToLineEnd();
        return true;
    }
    endCheck();
    return false;
}

// The name of a purged macro followed by a defining word.
void purgedNameStatement()
{
    SYMBOL_ENTRY* sym = currentSymbol();
    std::string blanks, word;
    readBlanksAndWord(blanks, word);
    if (sym != nullptr && kvx::equalsNoCase(word, "TEXTEQU"))
        Asm_Textequ_Directive(sym);
    else if (sym != nullptr && kvx::equalsNoCase(word, "CATSTR"))
        Asm_Catstr_Directive(sym);
    else if (sym != nullptr && kvx::equalsNoCase(word, "SUBSTR"))
        Asm_Substr_Directive(sym);
    else if (sym != nullptr && kvx::equalsNoCase(word, "MACRO"))
        Asm_Define_Macro(sym, 0);
    else if (sym != nullptr && kvx::equalsNoCase(word, "EXPAND"))
        Asm_Define_Macro(sym, 1);
    else
        Asm_Error_Skip_Statement(kErrSyntax);
    endCheck();
}

bool isEquRow(const KEYWORD_ENTRY* row)
{
    return row != nullptr && row->name != nullptr && kvx::sameNameNoCase(row->name, "EQU");
}

// A statement that begins with a name not yet defined.
void newNameStatement()
{
    SYMBOL_ENTRY* sym = currentSymbol();
    if (sym == nullptr)
        Asm_Error_Skip_Statement(kErrSyntax);
    g_LastDefinedName = sym->Name();
    Asm_Next_Token();
    if (isChar(g_Token, ':')) {
        Asm_Define_Statement_Label(sym);
        tokenToLineEnd();
        return;
    }
    if (isAssign(g_Token)) {
        Asm_Assign_Symbol(sym);
        endCheck();
        return;
    }
    if (g_Token.cls == kvx::kKindNameDirective || g_Token.cls == kvx::kKindDataDirective) {
        runRow(currentRow(), sym);
        endCheck();
        return;
    }
    if (g_ChipRecord.coreFamily == kCoreFamilyPic) {
        // Without a colon, a new name in front of an instruction is a code label.
        Asm_Define_Label_Here(sym, kvx::kKindCode);
        if (kvx::inCodeSegment())
            kvx::noteLabelAddress();
        g_TokenPushedBack = 1;
        return;
    }
    Asm_Error_Skip_Statement(kErrUnknownCommand);
}

// A statement that begins with a user symbol of its own kind.
void ownKindStatement(SYMBOL_ENTRY* sym)
{
    if ((sym->flags & kvx::kSymExternal) == 0)
        Asm_Symbol_Error_Unwind(kErrSymbolRedef2, sym);
    Asm_Next_Token();
    if (isChar(g_Token, ':')) {
        Asm_Redefine_Label(sym);
        tokenToLineEnd();
        return;
    }
    if (isAssign(g_Token))
        Asm_Error_Skip_Statement(kErrSymbolCode);
    if (g_Token.cls == kvx::kKindNameDirective) {
        const KEYWORD_ENTRY* row = currentRow();
        if (!isEquRow(row))
            Asm_Error_Skip_Statement(kErrSymbolBadType);
        runRow(row, sym);
        sym->flags &= static_cast<std::uint8_t>(~(kvx::kSymExternal | kvx::kSymRelocatable));
        endCheck();
        return;
    }
    Asm_Error_Skip_Statement(kErrSymbolCode);
}

// A statement that begins with a defined name, register or bit name.
void definedNameStatement()
{
    SYMBOL_ENTRY* sym = currentSymbol();
    if (sym != nullptr && g_Token.cls == sym->kind) {
        ownKindStatement(sym);
        return;
    }
    Asm_Next_Token();
    if (sym == nullptr) {
        // A register, bit or size name is a row of a table that every build of the process
        // shares and that never changes: "=" and the EQU forms that would give it a value are
        // refused as a definition of a name already defined.
        const KEYWORD_ENTRY* row = currentRow();
        const bool equForm = g_Token.cls == kvx::kKindNameDirective && row != nullptr &&
                             row->value == 1;
        if (isAssign(g_Token) || equForm)
            Asm_Error_Skip_Statement(kErrSymbolRedef);
        Asm_Error_Skip_Statement(kErrMissEqu);
    }
    if (isAssign(g_Token)) {
        Asm_Assign_Symbol(sym);
    } else if (g_Token.cls == kvx::kKindNameDirective) {
        const KEYWORD_ENTRY* row = currentRow();
        if (row == nullptr || row->value != 1)
            Asm_Error_Skip_Statement(kErrMissEqu);
        runRow(row, sym);
    } else {
        Asm_Error_Skip_Statement(kErrMissEqu);
    }
    endCheck();
}

bool isDefinedNameClass(int cls)
{
    switch (cls) {
    case 30: case 32: case 64: case 66: case 68: case 70: case 80: case 82: case 84:
        return true;
    default:
        return false;
    }
}

// Dispatches one statement on its first token; true when the dispatcher must start over.
bool dispatchFirstToken(int& expansions)
{
    const int cls = g_Token.cls;
    switch (cls) {
    case kvx::kKindChar:
        if (g_Token.value == kTokenEof)
            g_StopSeen = 1;
        else if (g_Token.value != kTokenLineEnd)
            Asm_Error_Skip_Statement(kErrDetropChar);
        return false;
    case kvx::kKindInstruction:
        runRow(currentRow(), nullptr);
        endCheck();
        return false;
    case kvx::kKindDirective:
    case 9:
        runRow(currentRow(), nullptr);
        if (!g_TokenPushedBack)
            endCheck();
        return false;
    case kvx::kKindDataDirective:
        runRow(currentRow(), nullptr);
        endCheck();
        return false;
    case kvx::kKindAnonLabel:
        runRow(currentRow(), nullptr);
        return false;
    case kvx::kKindPurgedMacro:
        purgedNameStatement();
        return false;
    case kvx::kKindMacro:
    case kvx::kKindMacroExpand:
        Asm_Invoke_Macro();
        return false;
    case kvx::kKindTextMacro:
        return textMacroStatement(expansions);
    case 24:
    case 25:
        endCheck();
        return false;
    case kvx::kKindUndefined:
        newNameStatement();
        return false;
    case kvx::kKindProcPublic:
    case kvx::kKindProcExternal:
        Asm_Call_Proc(currentSymbol());
        return false;
    default:
        break;
    }
    if (isDefinedNameClass(cls)) {
        definedNameStatement();
        return false;
    }
    if (cls < 41)
        Asm_Error_Skip_Statement(kErrSyntax);
    Asm_Error(kErrSymbolRedef);
}

}  // namespace

void Asm_Dispatch_Statement()
{
    int expansions = kTextExpansions;
    do {
        g_InStatement = 0;
        g_OperandKind = kOperandStatementStart;
        Asm_Lex();
        g_InStatement = 1;
        g_OperandKind = kOperandStatement;
        g_EmitIsCode = 1;
        g_CurPos.attr = 3;
        g_CurPos.scope = 0;
        showProgress();
    } while (dispatchFirstToken(expansions));
}

void Asm_Define_Statement_Label(SYMBOL_ENTRY* symbol)
{
    if (!kvx::inCodeSegment()) {
        if (g_OptimizeModules)
            Asm_Label_Define_Here(symbol, kvx::kKindRelocData);
        else
            Asm_Define_Label_Here(symbol, kvx::kKindDataLabel);
    } else {
        kvx::noteLabelAddress();
        if (g_OptimizeModules)
            Asm_Label_Define_Here(symbol, kvx::kKindRelocCode);
        else
            Asm_Define_Label_Here(symbol, kvx::kKindCode);
        if (Asm_Is_Local_Name(symbol))
            return;
    }
    Asm_Link_Statement_Label(symbol);
}

void Asm_Redefine_Label(SYMBOL_ENTRY* symbol)
{
    const bool code = kvx::inCodeSegment();
    const std::uint8_t want = code ? kvx::kKindCode : kvx::kKindDataLabel;
    if (symbol->kind != want)
        Asm_Error_Name_Unwind(kErrSymNameBadType, symbol->Name());
    if (code)
        kvx::noteLabelAddress();
    if (g_OptimizeModules) {
        Asm_Label_Define_Here(symbol, code ? kvx::kKindRelocCode : kvx::kKindRelocData);
        symbol->flags &= static_cast<std::uint8_t>(~kvx::kSymExternal);
    } else {
        Asm_Define_Label_Here(symbol, want);
        symbol->flags &= static_cast<std::uint8_t>(~(kvx::kSymExternal | kvx::kSymRelocatable));
    }
}

void Asm_Assign_Symbol(SYMBOL_ENTRY* symbol)
{
    TOKEN_VALUE value = Asm_Read_Typed_Value();
    if (value.cls == kvx::kKindUndefined)
        return;
    // An error inside the expression was reported at the expression's own level and left the
    // number 0: the name takes it as a plain value, as the statement goes on after such an
    // error, instead of drawing a second report of a wrong kind.
    if (value.cls == kvx::kKindNumber)
        value.cls = kvx::kKindValue;
    Asm_Assign_Value(symbol, value, 1);
}

void Asm_Assign_Value(SYMBOL_ENTRY* symbol, const TOKEN_VALUE& value, int addOn)
{
    // A value that depends on a symbol not yet defined assigns nothing.
    if (value.cls == kvx::kKindUndefined)
        return;
    Asm_Listing_Equ_Record(value.value);
    // Only EQU of a plain number may patch references made before the definition: an operand
    // that met the name undefined could not know its kind, so a name of any other kind must be
    // defined before it is used (error 96, and the pending references are dropped).
    const std::uint8_t kind = value.cls;
    switch (kind) {
    case 19:
        Asm_Define_Typed_Value(symbol, kind, value.value);
        return;
    case 30: case 32: case 80: case 82: case 84:
        Asm_Define_Typed_Value(symbol, static_cast<std::uint8_t>(kind + addOn), value.value);
        return;
    case 35: case 38: case 100:
        Asm_Define_Typed_Value(symbol, kind, value.value);
        return;
    case 66:
        if (addOn != 0)
            Asm_Define_Typed_Value(symbol, kvx::kKindValueSet, value.value);
        else
            Asm_Define_Equ_Value(symbol, value.value);
        return;
    default:
        Asm_Error(kErrSymbolBadType);
    }
}
