// Source-embedded debugger commands: .DBG_CMD, .PRINTF, .ASM_CMD, .ASM_PRINTF, .LOG,
// .MONITOR, .MONITOR_XY and .SAVE_TO_DATA.
#include "asm/debug_commands.h"

#include "asm/lexer.h"
#include "codegen/emit.h"
#include "sim/services.h"

void Asm_Dbg_Cmd_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Printf_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Asm_Cmd_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Asm_Printf_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Log_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Monitor_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Monitor_Xy_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Save_To_Data_Directive()
{
    // For now the statement is read and passed over: its operands are skipped.
    Asm_Skip_To_Line_End();
}

void Asm_Romwrt_Debug_Command()
{
    // For now only the words are placed: the token after ROMWRT is read and the debugger-command
    // marker 0x001F is emitted (the command record itself is not kept yet).
    Asm_Next_Token();
    Gen_Emit_Word(0x001F);
}

void Asm_Run_Debug_Command()
{
    // No command is recorded for any address yet: only the marker word is passed.
    ++g_Pc;
}
