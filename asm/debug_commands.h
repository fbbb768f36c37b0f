// Source-embedded debugger commands: .DBG_CMD, .PRINTF, .ASM_CMD, .ASM_PRINTF, .LOG,
// .MONITOR, .MONITOR_XY and .SAVE_TO_DATA.
#pragma once

// .DBG_CMD word [name].
void Asm_Dbg_Cmd_Directive();

// .PRINTF ( "format" [, argument ...] ).
void Asm_Printf_Directive();

// .ASM_CMD word [name].
void Asm_Asm_Cmd_Directive();

// .ASM_PRINTF ( "format" [, label ...] ).
void Asm_Asm_Printf_Directive();

// .LOG.
void Asm_Log_Directive();

// .MONITOR.
void Asm_Monitor_Directive();

// .MONITOR_XY.
void Asm_Monitor_Xy_Directive();

// .SAVE_TO_DATA.
void Asm_Save_To_Data_Directive();

// ROMWRT while ICE_MODE is defined: the ROM-write debugger command at the location counter.
void Asm_Romwrt_Debug_Command();

// Run by the simulator at a marker word 0x001F at g_Pc: runs the debugger commands recorded for
// that address, then moves g_Pc past the word. No command is recorded yet (the directives pass
// over their statements), so for now it only moves g_Pc past the word.
void Asm_Run_Debug_Command();
