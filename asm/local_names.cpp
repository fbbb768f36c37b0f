// LOCAL names: the records of the names a LOCAL statement declares for the running expansion,
// their lookup by the lexer and their release when the expansion ends.
#include <cstring>
#include <string>
#include <vector>

#include "asm/diagnostics.h"
#include "asm/input.h"
#include "asm/keywords.h"
#include "asm/lexer.h"
#include "asm/macros.h"
#include "asm/macros_internal.h"
#include "asm/symbols.h"

LOCAL_NAME* g_LocalNames = nullptr;
LOCAL_NAME* g_LocalExpansionMark = nullptr;
LOCAL_NAME* g_LocalFileMark = nullptr;
int g_LocalNamesActive = 0;

namespace {

// LOCAL names in declaration order (the newest last). The list is kept here rather than
// through the records' list links, which the label statements also use.
std::vector<LOCAL_NAME*> s_locals;
// Records released and free for the next LOCAL statement, with the room of their names.
struct FreeLocal {
    LOCAL_NAME* record;
    std::size_t room;
};
std::vector<FreeLocal> s_freeLocals;
std::vector<std::size_t> s_localRoom;   // name room of each record of s_locals

LOCAL_NAME* localHead()
{
    return s_locals.empty() ? nullptr : s_locals.back();
}

// Index just above the mark in s_locals (the mark is the record that was newest when it was
// taken; null is the bottom of the list).
std::size_t indexAbove(const LOCAL_NAME* mark)
{
    if (mark == nullptr)
        return 0;
    for (std::size_t i = s_locals.size(); i > 0; --i)
        if (s_locals[i - 1] == mark)
            return i;
    return 0;
}

void refreshLocalFlag()
{
    g_LocalNames = localHead();
    g_LocalNamesActive = g_LocalNames != g_LocalFileMark;
}

LOCAL_NAME* newLocalRecord(const std::string& name, std::size_t* room)
{
    for (std::size_t i = 0; i < s_freeLocals.size(); ++i) {
        if (s_freeLocals[i].room > name.size()) {
            const FreeLocal found = s_freeLocals[i];
            s_freeLocals.erase(s_freeLocals.begin() + static_cast<std::ptrdiff_t>(i));
            *room = found.room;
            return found.record;
        }
    }
    *room = (name.size() + 4) & ~std::size_t{3};
    return static_cast<LOCAL_NAME*>(
        Asm_Heap_Alloc(static_cast<std::uint32_t>(kSymbolHeadSize + *room)));
}

void declareLocal(const std::string& name)
{
    for (std::size_t i = s_locals.size(); i > indexAbove(g_LocalExpansionMark); --i) {
        if (kvx::sameName(s_locals[i - 1]->Name(), name.c_str())) {
            Asm_Symbol_Error(kErrLocalRedefined, s_locals[i - 1]);
            return;
        }
    }
    std::size_t room = 0;
    LOCAL_NAME* record = newLocalRecord(name, &room);
    Asm_Symbol_Clear(record);
    std::memcpy(record->Name(), name.c_str(), name.size() + 1);
    Asm_Stamp_Position(record);
    s_locals.push_back(record);
    s_localRoom.push_back(room);
    refreshLocalFlag();
}

// The checks of a released LOCAL name; none of them unwinds.
void checkReleased(LOCAL_NAME* record, bool* reusable)
{
    *reusable = true;
    try {
        switch (record->kind) {
        case kvx::kKindUndefined:
            if (record->HasRefChain() && record->value != 0) {
                Asm_Symbol_Error(kErrLocalUndef, record);
                record->Resolve(kvx::kKindCode, 0);
            }
            break;
        case kvx::kKindCode:
            break;
        case kvx::kKindRelocCode:
            // A relocatable label keeps its reference chain for the module's relocations: the
            // record stays as it is until the pass ends.
            *reusable = false;
            break;
        default:
            // Such a record may have joined the label lists: it is never handed out again.
            *reusable = false;
            Asm_Symbol_Error(kErrLocalNotSupport, record);
            break;
        }
    } catch (const kvx::AsmUnwind&) {
        // A patch that failed has made its own report.
    }
}


}  // namespace

SYMBOL_ENTRY* Asm_Find_Local(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (std::size_t i = s_locals.size(); i > indexAbove(g_LocalFileMark); --i)
        if (kvx::sameName(s_locals[i - 1]->Name(), name))
            return s_locals[i - 1];
    return nullptr;
}

void Asm_Release_Locals(LOCAL_NAME* mark)
{
    const std::size_t keep = indexAbove(mark);
    while (s_locals.size() > keep) {
        LOCAL_NAME* record = s_locals.back();
        const std::size_t room = s_localRoom.back();
        s_locals.pop_back();
        s_localRoom.pop_back();
        refreshLocalFlag();
        bool reusable = true;
        checkReleased(record, &reusable);
        if (reusable)
            s_freeLocals.push_back({record, room});
    }
    refreshLocalFlag();
}

void Asm_Free_Local_Names()
{
    s_locals.clear();
    s_localRoom.clear();
    s_freeLocals.clear();
    g_LocalNames = g_LocalExpansionMark = g_LocalFileMark = nullptr;
    g_LocalNamesActive = 0;
}

bool Asm_Is_Local_Name(const SYMBOL_ENTRY* symbol)
{
    for (const LOCAL_NAME* record : s_locals)
        if (record == symbol)
            return true;
    return false;
}

namespace kvx {

void localDirective()
{
    const int kind = g_InputKind;
    if (kind != kFrameMacro && kind != kFrameRepeat && kind != kFrameFor && kind != kFrameForc)
        Asm_Error_Skip_Statement(kErrLocalError);
    bool wantName = true;
    for (;;) {
        if (Asm_Scan_Raw(kRawDeclaredName) == 1) {
            declareLocal(std::string(g_TokenText));
            wantName = false;
            continue;
        }
        const std::uint32_t v = g_Token.value;
        if (v == kTokenLineEnd || v == kTokenEof) {
            if (wantName)
                Asm_Error_Skip_Statement(kErrLocalSyntax);
            return;
        }
        if (v == ',' && !wantName) {
            wantName = true;
            continue;
        }
        Asm_Error_Skip_Statement(wantName ? kErrLocalSyntax : kErrDetropChar);
    }
}

}  // namespace kvx
