// Structured-logic engine: the node table and its lists, the block stack, the condition compiler
// and the IF statements. The engine never knows what a comparison or a jump looks like: the
// installed client record parses comparisons, makes jump words and emits words.
#include "asm/structured_logic.h"

#include <cstring>

#include "asm/diagnostics.h"
#include "asm/error_numbers.h"
#include "asm/input.h"
#include "asm/kinds.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"
#include "codegen/operand_kinds.h"

// Compiles conditions and IF blocks in one forward pass: a jump whose target is not yet known is
// emitted as a zero word and remembered in a list, and the word is filled in once the target is
// reached. A block statement opens or continues a block and hands control to the client's
// condition parser, which calls back after each comparison. Patch lists, block stack and saved
// state all draw their nodes from this one table. Asm_Reset_Blocks must run first, because a table
// of zeros has no slot marked free and the first allocation would abort.
NODE_SLOT g_NodeTable[kvx::kNodeSlotCount];

int g_BlockType = 0;
std::uint32_t g_BlockStart = 0;
// These three are slot numbers of list headers, with 0 for no list. A condition group replaces
// only the true and false lists, so g_EndList stays that of the enclosing IF.
std::uint16_t g_TrueList = 0;
std::uint16_t g_FalseList = 0;
std::uint16_t g_EndList = 0;
// Unlike the three lists above, these headers are plain variables, so pushBlock does not save
// them. Their nodes still live in the node table, so a table reset has to empty these headers too.
NODE_SLOT g_PendingTrueList = {0, 0, 0};
NODE_SLOT g_ElseStartList = {0, 0, 0};
NODE_SLOT g_EndPatchedList = {0, 0, 0};
std::int32_t g_EndPatchedAddr = -1;
std::int32_t g_ElseStart = -1;
int g_ThenJump = -16;
int g_CondFlags = 0;
int g_OpenGroups = 0;
int g_CondKind = 0;

void (*g_EmitWhenTrue)() = nullptr;
void (*g_EmitWhenFalse)() = nullptr;

namespace {

constexpr std::uint32_t kOpLogicalAnd = 19;
constexpr std::uint32_t kOpLogicalOr = 20;

constexpr int kThenJumped = -8;
constexpr int kThenNotJumped = -16;

// The installed client record.
STATEMENT_CALLBACKS g_Client = {};

// The block stack: the enclosing block types, the saved integers and the saved list headers.
NODE_SLOT g_TypeStack = {0, 0, 0};
// An IF pushes its condition kind and then the block start, while a group pushes only the
// condition flags. popBlock must take back exactly what pushBlock stored for the same type, or
// every outer block gets the wrong values.
NODE_SLOT g_IntStack = {0, 0, 0};
NODE_SLOT g_HeaderStack = {0, 0, 0};

// ---------------------------------------------------------------------------------------------
// The assembler's own record. The source language has no statement that opens a block, so its
// routines are never reached through a condition: the parser only skips the line.

void assemblerConditionParser()
{
    Asm_Skip_To_Line_End();
}

std::uint16_t assemblerJumpWord(std::uint32_t address)
{
    // No block of assembler code is compiled, so no jump is ever made: the address stands.
    return static_cast<std::uint16_t>(address);
}

void assemblerEmitWord(std::uint16_t word)
{
    Gen_Emit_Word(word);
}

void installAssemblerRecord()
{
    STATEMENT_CALLBACKS record = {};
    record.conditionParser = assemblerConditionParser;
    record.makeJumpWord = assemblerJumpWord;
    record.emitWord = assemblerEmitWord;
    record.code = g_RomImage;
    record.positions = g_AddrSrcPos;
    record.statementKeywordEnds = 1;
    record.mode = 0;
    Gen_Install_Statement_Callbacks(record);
}

// ---------------------------------------------------------------------------------------------
// Lists

// The header of a list kept in a slot. Slot 0 is the table's own header, never a list: reaching
// it means a block statement ran with no block open, which is reported rather than corrupting
// the table.
NODE_SLOT& listAt(std::uint16_t slot)
{
    // A header slot that has been freed carries kNodeFree in link0, so a stale list number is
    // caught here as well.
    if (slot == 0 || slot >= kvx::kNodeSlotCount || g_NodeTable[slot].link0 == kvx::kNodeFree)
        Asm_Error_Abort(kErrInterError);
    return g_NodeTable[slot];
}

std::uint32_t peekTail(const NODE_SLOT& list, int back)
{
    // Walks back from the tail without removing anything: 0 gives the last payload, 1 the one
    // before. A list that is too short gives 0, which looks the same as a stored 0.
    std::uint16_t node = list.link1;
    for (int i = 0; i < back && node != 0; ++i)
        node = g_NodeTable[node].link0;
    return node != 0 ? g_NodeTable[node].value : 0;
}

// ---------------------------------------------------------------------------------------------
// Patch sites: two nodes each, the code index of the target word and its listing index.

std::uint32_t currentListingIndex()
{
    // While the listing is captured, the current count is the index the next record will get. That
    // is why a site asks for it before its word is emitted.
    return g_ListingState == kvx::kListCapturing ? g_ListCount : kNoListingIndex;
}

void emitWord(std::uint16_t word)
{
    if (g_Client.emitWord != nullptr)
        g_Client.emitWord(word);
}

void recordSite(NODE_SLOT& list)
{
    // Both indexes must be stored before the word goes out, since they name the place it is about
    // to take. The pair order, code index and then listing index, is what patchSites and
    // removeTrailingJump rely on.
    Asm_Short_List_Append(list, g_LocationCounter);
    Asm_Short_List_Append(list, currentListingIndex());
    emitWord(0);
}

void patchSites(std::uint32_t address, NODE_SLOT& list)
{
    // Every site in the list gets the same word, so it is made once from the target address alone.
    const std::uint16_t jump =
        g_Client.makeJumpWord != nullptr ? g_Client.makeJumpWord(address) : 0;
    for (std::uint16_t n = list.link0; n != 0;) {
        const std::uint32_t index = g_NodeTable[n].value;
        n = g_NodeTable[n].link1;
        if (n == 0)
            break;
        const std::uint32_t listing = g_NodeTable[n].value;
        n = g_NodeTable[n].link1;
        if (g_Client.code != nullptr)
            g_Client.code[index] = jump;
        // The listing copy is corrected only if the record exists; a site recorded while nothing
        // was captured carries kNoListingIndex and has only its code word changed.
        if (listing != kNoListingIndex && listing < g_ListCount && g_ListingRecords != nullptr)
            g_ListingRecords[listing].word = jump;
    }
}

void emitWhen(void (*routine)())
{
    if (routine != nullptr)
        routine();
}

// ---------------------------------------------------------------------------------------------
// The block stack

void pushBlock(int type)
{
    // The type stack keeps the enclosing type, while the innermost one is held in g_BlockType. A
    // routine level therefore saves nothing but the type.
    Asm_Slist_Append_Int(g_TypeStack, g_BlockType);
    g_BlockType = type;
    if (type == kvx::kBlockIf) {
        Asm_Short_List_Append(g_HeaderStack, g_TrueList);
        Asm_Short_List_Append(g_HeaderStack, g_FalseList);
        Asm_Short_List_Append(g_HeaderStack, g_EndList);
        g_TrueList = Asm_Slist_New();
        g_FalseList = Asm_Slist_New();
        g_EndList = Asm_Slist_New();
        Asm_Slist_Append_Int(g_IntStack, g_CondKind);
        Asm_Short_List_Append(g_IntStack, g_BlockStart);
        g_BlockStart = g_LocationCounter;
    } else if (type == kvx::kBlockGroup) {
        Asm_Short_List_Append(g_HeaderStack, g_TrueList);
        Asm_Short_List_Append(g_HeaderStack, g_FalseList);
        g_TrueList = Asm_Slist_New();
        g_FalseList = Asm_Slist_New();
        Asm_Slist_Append_Int(g_IntStack, g_CondFlags);
        // The group starts with clean flags. The outer flags, including the "!" bit set just
        // before the group, wait on the integer stack, where closeGroup reads them.
        g_CondFlags = 0;
    }
}

void popBlock()
{
    // With nothing on the type stack no enclosing block exists; stopping here keeps the other two
    // stacks from being popped for a block that was never pushed.
    if (g_TypeStack.value == 0) {
        g_BlockType = kvx::kBlockNone;
        return;
    }
    if (g_BlockType == kvx::kBlockIf) {
        g_BlockStart = Asm_Slist_Pop_Tail(g_IntStack);
        g_CondKind = static_cast<std::int32_t>(Asm_Slist_Pop_Tail(g_IntStack));
        // The block's own lists go before the outer slot numbers are restored, because afterwards
        // nothing would refer to them and their slots would stay in use. Sites still in them are
        // dropped unpatched, so callers move or patch them first.
        Asm_Slist_Delete(g_EndList);
        Asm_Slist_Delete(g_FalseList);
        Asm_Slist_Delete(g_TrueList);
        g_EndList = static_cast<std::uint16_t>(Asm_Slist_Pop_Tail(g_HeaderStack));
        g_FalseList = static_cast<std::uint16_t>(Asm_Slist_Pop_Tail(g_HeaderStack));
        g_TrueList = static_cast<std::uint16_t>(Asm_Slist_Pop_Tail(g_HeaderStack));
    } else if (g_BlockType == kvx::kBlockGroup) {
        g_CondFlags = static_cast<std::int32_t>(Asm_Slist_Pop_Tail(g_IntStack));
        Asm_Slist_Delete(g_FalseList);
        Asm_Slist_Delete(g_TrueList);
        g_FalseList = static_cast<std::uint16_t>(Asm_Slist_Pop_Tail(g_HeaderStack));
        g_TrueList = static_cast<std::uint16_t>(Asm_Slist_Pop_Tail(g_HeaderStack));
    }
    g_BlockType = static_cast<std::int32_t>(Asm_Slist_Pop_Tail(g_TypeStack));
}

// Abandons the condition groups still open (after an error in a condition).
void closeOpenGroups()
{
    // Testing the block type as well as the counter makes sure that an IF or routine level is
    // never popped here, even if the two disagree.
    while (g_OpenGroups > 0 && g_BlockType == kvx::kBlockGroup) {
        popBlock();
        --g_OpenGroups;
    }
    g_OpenGroups = 0;
    Asm_Slist_Free_All(g_PendingTrueList);
}

// Closes the innermost condition group; true when it was negated.
bool closeGroup()
{
    // The top of the integer stack is the outer flags saved when this group opened: bit 0 tells
    // whether "!" stood before it. Bit 1 of the group is merged in, so the outer condition also
    // knows that an operator was read; for example saved 1 and group 2 give 3, hence negated, and
    // 2 is kept.
    const int saved = static_cast<std::int32_t>(peekTail(g_IntStack, 0));
    int flags = saved | (g_CondFlags & 2);
    const bool negated = (flags & 1) != 0;
    flags &= ~1;
    NODE_SLOT& groupTrue = listAt(g_TrueList);
    NODE_SLOT& groupFalse = listAt(g_FalseList);
    // pushBlock stored the outer true list and then the outer false list, so the outer false list
    // is on top.
    NODE_SLOT& outerFalse = listAt(static_cast<std::uint16_t>(peekTail(g_HeaderStack, 0)));
    // A group closed just before this ")" left its true exits pending: they are true exits of
    // this group as well, so a "!" on this group must exchange them too.
    Asm_Slist_Append_List(groupTrue, g_PendingTrueList);
    // Negation exchanges the exits. In "!(a && b)" the jump taken when a fails sits in the group's
    // false list; it moves to the pending true exits, because a failing a makes the whole group
    // true.
    if (negated) {
        Asm_Slist_Append_List(g_PendingTrueList, groupFalse);
        Asm_Slist_Append_List(outerFalse, groupTrue);
    } else {
        Asm_Slist_Append_List(outerFalse, groupFalse);
        Asm_Slist_Append_List(g_PendingTrueList, groupTrue);
    }
    --g_OpenGroups;
    // By now both group lists have been emptied into the outer ones, so popBlock frees only their
    // headers. It also restores the old flags, which is why the merged flags are assigned after
    // it.
    popBlock();
    g_CondFlags = flags;
    return negated;
}

void beginCondition()
{
    // The code of a condition can be reached by a patched jump even when the part before it ended
    // in a jump, as at ELSEIF, so the flow state starts afresh.
    g_FlowState = kFlowNormal;
    g_CondFlags = 0;
    closeOpenGroups();
    g_OperandKind = kOperandReport;
    if (g_Client.conditionParser != nullptr)
        g_Client.conditionParser();
}

bool isStatementKeyword(int cls)
{
    return cls == kvx::kKindInstruction || cls == kvx::kKindDirective ||
           cls == kvx::kKindDataDirective || cls == kvx::kKindNameDirective;
}

void reportFlowBoundary()
{
    // Resetting the state first means the same boundary is not reported again by a later part or
    // by the end of the IF.
    g_FlowState = kFlowNormal;
    g_ErrPos = g_CurPos;
    Asm_Error_Kept_Position(kErrLogChkCmd);
}

// What ELSE and ELSEIF do first: the part before them ends.
void endPart()
{
    closeOpenGroups();
    if (g_BlockType != kvx::kBlockIf)
        Asm_Error_Skip_Line(kErrLogAElse);
    NODE_SLOT& endList = listAt(g_EndList);
    // An inner IF that ended exactly here has sites aimed at this address, where the jump to the
    // outer end is about to go. Moving them into the outer end list sends them straight to the
    // end: with the inner end at 0x30 and the outer end at 0x40 they are patched again to 0x40. It
    // must precede recordSite, so that the new jump remains the last pair in the list.
    if (static_cast<std::int32_t>(g_LocationCounter) == g_EndPatchedAddr)
        Asm_Slist_Append_List(endList, g_EndPatchedList);
    else
        Asm_Slist_Free_All(g_EndPatchedList);
    g_ThenJump = kThenNotJumped;
    switch (g_FlowState) {
    case kFlowNormal:
        // Execution would run from this part into the next one, so a jump to the end is emitted.
        // When the part cannot fall through, none is needed and g_ThenJump keeps saying so.
        recordSite(endList);
        g_FlowState = kFlowNoFallThrough;
        g_ThenJump = kThenJumped;
        break;
    case kFlowMaySkip:
        reportFlowBoundary();
        break;
    default:
        break;
    }
}

// Takes back the jump to the end that closed the part before an empty ELSE, when it is the last
// word emitted.
void removeTrailingJump(NODE_SLOT& endList)
{
    if (endList.value < 2)
        return;
    // The tail pair is the jump endPart recorded last: listing index at the tail, code index
    // before it.
    const std::uint32_t listing = peekTail(endList, 0);
    const std::uint32_t index = peekTail(endList, 1);
    if (index + 1 != g_LocationCounter)
        return;
    Asm_Slist_Pop_Tail(endList);
    Asm_Slist_Pop_Tail(endList);
    --g_LocationCounter;
    if (g_Client.code != nullptr)
        g_Client.code[g_LocationCounter] = 0;
    if (g_Client.positions != nullptr)
        Asm_Position_Clear(g_Client.positions[g_LocationCounter]);
    // With the jump gone, the part before the ELSE runs on into whatever follows the IF.
    g_FlowState = kFlowNormal;
    g_ListAddr = g_LocationCounter;
    if (listing != kNoListingIndex && listing < g_ListCount && g_ListingRecords != nullptr) {
        LST_RECORD& record = g_ListingRecords[listing];
        record.address = g_LocationCounter;
        record.kind = static_cast<std::uint8_t>(kvx::kListKindLine);
        record.pad = 0;
        record.word = 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Node table

std::uint16_t Asm_Alloc_Node(std::uint16_t link0, std::uint16_t link1)
{
    NODE_SLOT& header = g_NodeTable[0];
    // The count is raised before the search and lowered again on failure, so it stays right when
    // the assembly aborts. Slot 0 is the header, which leaves 4,095 usable slots.
    if (++header.link0 >= kvx::kNodeSlotCount) {
        --header.link0;
        Asm_Error_Abort(kErrOverVylt);
    }
    std::uint16_t found = 0;
    // The first pass searches from the hint to the end of the table, the second from slot 1, so
    // free slots below the hint are found too.
    for (int pass = 0; pass < 2 && found == 0; ++pass) {
        const int from = pass == 0 ? header.link1 : 1;
        for (int i = from < 1 ? 1 : from; i < kvx::kNodeSlotCount; ++i) {
            if (g_NodeTable[i].link0 == kvx::kNodeFree) {
                found = static_cast<std::uint16_t>(i);
                break;
            }
        }
    }
    if (found == 0) {
        --header.link0;
        Asm_Error_Abort(kErrInterError);
    }
    // The hint moves just past the slot taken and wraps to 1, never to the header: after slot 4095
    // comes slot 1.
    header.link1 = static_cast<std::uint16_t>(found + 1 == kvx::kNodeSlotCount ? 1 : found + 1);
    g_NodeTable[found].link0 = link0;
    g_NodeTable[found].link1 = link1;
    return found;
}

void Asm_Free_Node(std::uint16_t slot)
{
    // Freeing slot 0, a slot out of range or one already free does nothing, so the count of used
    // slots is not lowered twice.
    if (slot == 0 || slot >= kvx::kNodeSlotCount || g_NodeTable[slot].link0 == kvx::kNodeFree)
        return;
    g_NodeTable[slot].link0 = kvx::kNodeFree;
    if (g_NodeTable[0].link0 > 0)
        --g_NodeTable[0].link0;
}

void Asm_Reset_Node_Table()
{
    // Filling with 0xFF sets each link0 to kNodeFree, 0xFFFF, which can never be a real link
    // because slot numbers end at 4095.
    std::memset(g_NodeTable, 0xFF, sizeof g_NodeTable);
    g_NodeTable[0].link0 = 0;
    g_NodeTable[0].link1 = 1;
}

int Asm_Nodes_In_Use()
{
    return g_NodeTable[0].link0;
}

// ---------------------------------------------------------------------------------------------
// Lists

std::uint16_t Asm_Slist_New()
{
    const std::uint16_t slot = Asm_Alloc_Node(0, 0);
    g_NodeTable[slot].value = 0;
    return slot;
}

void Asm_Short_List_Append(NODE_SLOT& list, std::uint32_t payload)
{
    // The table never moves, so list may itself be a header inside it and stays valid across the
    // allocation.
    const std::uint16_t node = Asm_Alloc_Node(list.link1, 0);
    g_NodeTable[node].value = payload;
    if (list.link1 != 0)
        g_NodeTable[list.link1].link1 = node;
    else
        list.link0 = node;
    list.link1 = node;
    ++list.value;
}

void Asm_Slist_Append_Int(NODE_SLOT& list, std::int32_t payload)
{
    Asm_Short_List_Append(list, static_cast<std::uint32_t>(payload));
}

std::uint32_t Asm_Slist_Pop_Tail(NODE_SLOT& list)
{
    const std::uint16_t tail = list.link1;
    // An empty list and a stored payload of 0 both return 0, so callers that must tell them apart
    // check the count first.
    if (tail == 0)
        return 0;
    const std::uint32_t payload = g_NodeTable[tail].value;
    const std::uint16_t prev = g_NodeTable[tail].link0;
    if (prev != 0)
        g_NodeTable[prev].link1 = 0;
    else
        list.link0 = 0;
    list.link1 = prev;
    --list.value;
    Asm_Free_Node(tail);
    return payload;
}

std::uint16_t Asm_Slist_Find(const NODE_SLOT& list, std::uint32_t payload)
{
    for (std::uint16_t n = list.link0; n != 0; n = g_NodeTable[n].link1) {
        if (g_NodeTable[n].value == payload)
            return n;
    }
    return 0;
}

void Asm_Slist_Append_List(NODE_SLOT& to, NODE_SLOT& from)
{
    // The nodes are relinked, not copied, so this needs no free slot and cannot fail on a full
    // table. Joining a list to itself is ignored, since it would close the chain into a ring and
    // then clear it.
    if (&to == &from || from.link0 == 0)
        return;
    if (to.link1 != 0) {
        g_NodeTable[to.link1].link1 = from.link0;
        g_NodeTable[from.link0].link0 = to.link1;
    } else {
        to.link0 = from.link0;
    }
    to.link1 = from.link1;
    to.value += from.value;
    from.link0 = 0;
    from.link1 = 0;
    from.value = 0;
}

void Asm_Slist_Free_All(NODE_SLOT& list)
{
    for (std::uint16_t n = list.link0; n != 0;) {
        const std::uint16_t next = g_NodeTable[n].link1;
        Asm_Free_Node(n);
        n = next;
    }
    list.link0 = 0;
    list.link1 = 0;
    list.value = 0;
}

void Asm_Slist_Delete(std::uint16_t header)
{
    if (header == 0 || header >= kvx::kNodeSlotCount || g_NodeTable[header].link0 == kvx::kNodeFree)
        return;
    Asm_Slist_Free_All(g_NodeTable[header]);
    Asm_Free_Node(header);
}

std::uint16_t Asm_Slist_Next(std::uint16_t node)
{
    return node != 0 ? g_NodeTable[node].link1 : 0;
}

std::uint16_t Asm_Slist_Prev(std::uint16_t node)
{
    return node != 0 ? g_NodeTable[node].link0 : 0;
}

// ---------------------------------------------------------------------------------------------
// Patching

void Asm_Patch_List(std::uint32_t address, NODE_SLOT& list)
{
    patchSites(address, list);
    Asm_Slist_Free_All(list);
}

void Asm_Patch_And_Keep(NODE_SLOT& list, NODE_SLOT& keep)
{
    // The sites stay on record after patching, because the target can still move, as when an empty
    // ELSE is removed or an outer ELSE follows directly.
    patchSites(g_LocationCounter, list);
    Asm_Slist_Append_List(keep, list);
}

// ---------------------------------------------------------------------------------------------
// Blocks

void Gen_Install_Statement_Callbacks(const STATEMENT_CALLBACKS& callbacks)
{
    g_Client = callbacks;
}

void Asm_Reset_Blocks()
{
    // The node table is rewritten below, so the blocks, groups and lists still open (and the
    // call tree kept in the table) are dropped with it rather than popped one by one.
    g_BlockType = kvx::kBlockNone;
    g_BlockStart = 0;
    g_TrueList = g_FalseList = g_EndList = 0;
    g_PendingTrueList = g_ElseStartList = g_EndPatchedList = NODE_SLOT{0, 0, 0};
    g_TypeStack = g_IntStack = g_HeaderStack = NODE_SLOT{0, 0, 0};
    g_EndPatchedAddr = -1;
    g_ElseStart = -1;
    g_ThenJump = kThenNotJumped;
    g_CondFlags = 0;
    g_OpenGroups = 0;
    g_CondKind = 0;
    g_EmitWhenTrue = nullptr;
    g_EmitWhenFalse = nullptr;
    Asm_Reset_Node_Table();
    installAssemblerRecord();
}

void Asm_Open_Routine_Level()
{
    pushBlock(kvx::kBlockRoutine);
}

int Asm_Close_Blocks()
{
    // Sites kept for a second patching have no further use once their blocks are abandoned.
    Asm_Slist_Free_All(g_ElseStartList);
    Asm_Slist_Free_All(g_EndPatchedList);
    g_EndPatchedAddr = -1;
    g_ElseStart = -1;
    closeOpenGroups();
    for (;;) {
        // The type is saved because popBlock replaces g_BlockType with the enclosing one, and the
        // loop still has to know whether it just closed a routine level.
        const int type = g_BlockType;
        if (type == kvx::kBlockNone)
            return 1;
        if (type == kvx::kBlockIf) {
            if (g_Client.positions != nullptr)
                g_ErrPos = g_Client.positions[g_BlockStart];
            else
                Asm_Position_Clear(g_ErrPos);
            Asm_Error_Kept_Position(kErrLossEndIf);
            g_OutputOk = 0;
        }
        popBlock();
        if (type == kvx::kBlockRoutine)
            return 0;
    }
}

int Asm_Blocks_At_Routine_Level()
{
    closeOpenGroups();
    return g_BlockType == kvx::kBlockNone || g_BlockType == kvx::kBlockRoutine ? 1 : 0;
}

void Asm_Block_If()
{
    // Groups left over from a failed condition must go first, or the new IF would be stacked on
    // top of them.
    closeOpenGroups();
    pushBlock(kvx::kBlockIf);
    g_CondKind = 1;
    beginCondition();
}

void Asm_Block_Elseif()
{
    endPart();
    // A failed earlier condition continues here. The patch comes after endPart so that the target
    // lies behind the jump that closes the previous part.
    Asm_Patch_List(g_LocationCounter, listAt(g_FalseList));
    g_CondKind = 2;
    beginCondition();
}

void Asm_Block_Else()
{
    endPart();
    // Taken after endPart, so it is the address behind the closing jump; if the location counter
    // still has this value at the end of the IF, the ELSE was empty.
    g_ElseStart = static_cast<std::int32_t>(g_LocationCounter);
    Asm_Slist_Free_All(g_ElseStartList);
    Asm_Patch_And_Keep(listAt(g_FalseList), g_ElseStartList);
    for (;;) {
        Asm_Next_Token();
        if (g_Token.cls != kvx::kKindChar)
            continue;
        if (g_Token.value == kTokenEof)
            Asm_Error(kErrLogBEndIf);
        if (g_Token.value == '{') {
            if (g_Client.mode == 0)
                Asm_Error(kErrLogAndOr);
            return;
        }
        if (g_Token.value == kTokenLineEnd) {
            if (g_Client.mode == 0)
                return;
            if (g_Client.mode == 2) {
                Asm_Block_End_If();
                return;
            }
        }
    }
}

void Asm_Block_End_If()
{
    closeOpenGroups();
    if (g_BlockType != kvx::kBlockIf)
        Asm_Error_Skip_Line(kErrLogAElse);
    NODE_SLOT& endList = listAt(g_EndList);
    // An empty ELSE makes the jump over it pointless. Say the jump is at 0x20 and the ELSE starts
    // at 0x21: removing it brings the end back to 0x20, so the sites already patched to 0x21 join
    // the end list and are patched again below.
    if (static_cast<std::int32_t>(g_LocationCounter) == g_ElseStart && g_ThenJump == kThenJumped) {
        removeTrailingJump(endList);
        Asm_Slist_Append_List(endList, g_ElseStartList);
    }
    Asm_Slist_Free_All(g_ElseStartList);
    g_ElseStart = -1;
    if (g_FlowState == kFlowMaySkip)
        reportFlowBoundary();
    // Nested IFs that end at the same address pool their sites; once code has been emitted in
    // between, the older sites are final and are freed.
    if (static_cast<std::int32_t>(g_LocationCounter) != g_EndPatchedAddr) {
        Asm_Slist_Free_All(g_EndPatchedList);
        g_EndPatchedAddr = static_cast<std::int32_t>(g_LocationCounter);
    }
    // The false list still holds sites only when there was no ELSE; a failed last condition then
    // goes straight to the end.
    Asm_Patch_And_Keep(listAt(g_FalseList), g_EndPatchedList);
    Asm_Patch_And_Keep(endList, g_EndPatchedList);
    popBlock();
    // Without an enclosing IF no later ELSE can redirect these sites, so their nodes are returned.
    if (g_BlockType == kvx::kBlockNone || g_BlockType == kvx::kBlockRoutine)
        Asm_Slist_Free_All(g_EndPatchedList);
    Asm_Next_Token();
}

// ---------------------------------------------------------------------------------------------
// Conditions

void Asm_Open_Group()
{
    ++g_OpenGroups;
    pushBlock(kvx::kBlockGroup);
}

int Asm_Parse_Condition()
{
    for (;;) {
        Asm_Next_Token();
        if (g_Token.cls == kvx::kKindOperator) {
            const std::uint32_t op = g_Token.value & 0xFF;
            if (op == kOpLogicalAnd) {
                g_CondFlags |= 2;
                // For "&&" a failing comparison leaves through the false list, and a true one runs
                // on into the next comparison, where the pending true exits of a closed group also
                // lead.
                emitWhen(g_EmitWhenFalse);
                recordSite(listAt(g_FalseList));
                Asm_Patch_List(g_LocationCounter, g_PendingTrueList);
                return 1;
            }
            if (op == kOpLogicalOr) {
                g_CondFlags |= 2;
                emitWhen(g_EmitWhenTrue);
                NODE_SLOT& trueList = listAt(g_TrueList);
                // For "||" a true comparison is finished with the whole condition, so pending true
                // exits join the true list. The false exits so far lead to the next alternative,
                // which makes "&&" bind tighter: in "a && b || c" a failing a is patched to the
                // test of c.
                Asm_Slist_Append_List(trueList, g_PendingTrueList);
                recordSite(trueList);
                Asm_Patch_List(g_LocationCounter, listAt(g_FalseList));
                return 1;
            }
            Asm_Error(kErrLogAndOr);
        }
        if (g_Token.cls != kvx::kKindChar) {
            if (g_Client.statementKeywordEnds && isStatementKeyword(g_Token.cls)) {
                // The keyword belongs to the statement after the condition, so it is handed back
                // to be read again.
                g_TokenPushedBack = 1;
                break;
            }
            Asm_Error(kErrLogAndOr);
        }
        const std::uint32_t c = g_Token.value;
        if (c == ')') {
            if (g_OpenGroups <= 0)
                Asm_Error_Skip_Line(kErrLogL00);
            // The last comparison of the group has been parsed but not yet emitted, so its exits
            // are in no list. Negation reaches it by exchanging the two routines instead.
            if (closeGroup()) {
                void (*const swap)() = g_EmitWhenTrue;
                g_EmitWhenTrue = g_EmitWhenFalse;
                g_EmitWhenFalse = swap;
            }
            continue;
        }
        if (c == kTokenEof)
            Asm_Error(kErrLogBEndIf);
        if (c == kTokenLineEnd) {
            if (g_Client.mode == 1)
                continue;
            if (g_Client.mode == 2)
                Asm_Error(kErrLogAndOr);
            break;
        }
        if (c == '{') {
            if (g_Client.mode == 0)
                Asm_Error(kErrLogAndOr);
            break;
        }
        Asm_Error(kErrLogAndOr);
    }
    // The last comparison jumps only when it fails, so that a true condition falls through into
    // the body. Its site stays in the false list until ELSEIF, ELSE or the end of the IF supplies
    // the target.
    emitWhen(g_EmitWhenFalse);
    recordSite(listAt(g_FalseList));
    // Patched after the last site is emitted, so that all true exits land on the first word of the
    // body rather than on the jump before it.
    Asm_Patch_List(g_LocationCounter, listAt(g_TrueList));
    Asm_Patch_List(g_LocationCounter, g_PendingTrueList);
    if (g_OpenGroups > 0)
        Asm_Error(kErrLogL01);
    return 0;
}

unsigned Asm_Temp_Area_Size()
{
    return 0;
}
