// Structured-logic engine: conditions of comparisons joined by "&&" and "||" and IF ... ELSEIF
// ... ELSE blocks compiled into compare-and-branch code through a client's callbacks, and the
// node table whose lists hold the branch patch sites, the saved block state and the call tree.
#pragma once

#include <cstdint>

#include "asm/arena.h"

// One slot of the node table. As a list node: link0 the previous node, link1 the next, value the
// payload. As a list header: link0 the head, link1 the tail, value the count. Slot 0 is the
// table's own header: link0 the slots in use, link1 where the next free-slot search starts.
struct NODE_SLOT {
    std::uint16_t link0;
    std::uint16_t link1;
    std::uint32_t value;
};
static_assert(sizeof(NODE_SLOT) == 8, "node slots are 8 bytes");

namespace kvx {
inline constexpr int kNodeSlotCount = 4096;
inline constexpr std::uint16_t kNodeFree = 0xFFFF;

// Block types.
inline constexpr int kBlockNone = 0;
inline constexpr int kBlockRoutine = 1;
inline constexpr int kBlockIf = 2;
inline constexpr int kBlockGroup = 3;
}  // namespace kvx

extern NODE_SLOT g_NodeTable[kvx::kNodeSlotCount];

// What a client gives the engine before it compiles.
struct STATEMENT_CALLBACKS {
    void (*conditionParser)();                        // parses the comparisons of one condition
    std::uint16_t (*makeJumpWord)(std::uint32_t address);  // the word that jumps to an address
    void (*emitWord)(std::uint16_t word);             // appends a word at the location counter
    std::uint16_t* code;                              // the client's code, by location counter
    SRC_POS* positions;                               // the positions of the client's words
    int statementKeywordEnds;   // 1: a statement keyword ends a condition
    int mode;                   // 0 a condition ends at the line end, 1 at "{", 2 as 0, no "{"
};

// ---------------------------------------------------------------------------------------------
// Engine state

extern int g_BlockType;                 // innermost open block, 0 none
extern std::uint32_t g_BlockStart;      // location counter when the innermost IF opened
extern std::uint16_t g_TrueList;        // header slots of the innermost block's patch lists
extern std::uint16_t g_FalseList;
extern std::uint16_t g_EndList;
extern NODE_SLOT g_PendingTrueList;     // true exits of a group just closed
extern NODE_SLOT g_ElseStartList;       // sites already patched to the ELSE start
extern NODE_SLOT g_EndPatchedList;      // sites already patched to the end of the last IF
extern std::int32_t g_EndPatchedAddr;   // the address they were patched to, -1 none
extern std::int32_t g_ElseStart;        // location counter at ELSE, -1 none
extern int g_ThenJump;                  // -8 the part before ELSE ended with the engine's jump
extern int g_CondFlags;                 // bit 0 "!" before the group, bit 1 operator read
extern int g_OpenGroups;
extern int g_CondKind;                  // 1 an IF condition, 2 an ELSEIF condition

// The compare-and-branch routines of the comparison just parsed, set by the condition parser:
// each emits the comparison with a branch taken when it holds (true) or fails (false).
extern void (*g_EmitWhenTrue)();
extern void (*g_EmitWhenFalse)();

// ---------------------------------------------------------------------------------------------
// Node table and lists

// Allocates a slot with the two links (its value is left as it was); error 62 when 4,095 slots
// are in use, 64 when no free slot is found, both stopping the assembly.
std::uint16_t Asm_Alloc_Node(std::uint16_t link0, std::uint16_t link1);
void Asm_Free_Node(std::uint16_t slot);
// Marks every slot free and the header as 0 used, next search at 1.
void Asm_Reset_Node_Table();
int Asm_Nodes_In_Use();

// A list whose header lives in a slot of its own (empty).
std::uint16_t Asm_Slist_New();
void Asm_Short_List_Append(NODE_SLOT& list, std::uint32_t payload);
void Asm_Slist_Append_Int(NODE_SLOT& list, std::int32_t payload);
// The payload of the tail node, which is freed; 0 for an empty list.
std::uint32_t Asm_Slist_Pop_Tail(NODE_SLOT& list);
// The first node with the payload, 0 none.
std::uint16_t Asm_Slist_Find(const NODE_SLOT& list, std::uint32_t payload);
// Moves the nodes of from to the tail of to; from becomes empty.
void Asm_Slist_Append_List(NODE_SLOT& to, NODE_SLOT& from);
void Asm_Slist_Free_All(NODE_SLOT& list);
// Frees the nodes and the header slot of a list made by Asm_Slist_New.
void Asm_Slist_Delete(std::uint16_t header);
std::uint16_t Asm_Slist_Next(std::uint16_t node);
std::uint16_t Asm_Slist_Prev(std::uint16_t node);

// ---------------------------------------------------------------------------------------------
// Blocks and conditions

void Gen_Install_Statement_Callbacks(const STATEMENT_CALLBACKS& callbacks);

// Pass reset: every block closed, the assembler's own record installed, the node table reset.
void Asm_Reset_Blocks();
void Asm_Open_Routine_Level();
// Closes every block down to and including the routine level; an IF left open reports error 198
// at its first line. 1 when no routine level was open, else 0.
int Asm_Close_Blocks();
// 1 when, after open groups are closed, no IF is open.
int Asm_Blocks_At_Routine_Level();

void Asm_Block_If();
void Asm_Block_Elseif();
void Asm_Block_Else();
void Asm_Block_End_If();

// Called by the condition parser after each comparison: 1 when another comparison follows.
int Asm_Parse_Condition();
// Called by the condition parser for "(" (after setting bit 0 of g_CondFlags for "!(").
void Asm_Open_Group();

// Patches every site of the list with the jump to the address and empties it.
void Asm_Patch_List(std::uint32_t address, NODE_SLOT& list);
// The same to the location counter, moving the sites into keep.
void Asm_Patch_And_Keep(NODE_SLOT& list, NODE_SLOT& keep);

// Current size in bytes of the engine's temporary RAM area: no statement of the source language
// opens a block that claims one, so it is 0.
unsigned Asm_Temp_Area_Size();
