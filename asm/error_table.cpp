// Error table of the assembler and code generator, and the loader of the replacement texts.
#include "asm/error_table.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/error_numbers.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"

// Holds the text for each error number and lets an ERRINFO.MSG file replace that text at run time.
// A static initialiser copies the compiled-in rows into g_ErrorTable, and the lookups then read
// that table by number, preferring a loaded replacement over the built-in message. Loading maps
// the file, copies it into one buffer, cuts the buffer into lines in place and points table rows
// at those lines, so the replacements live exactly as long as the buffer. Releasing therefore
// clears the pointers before the buffer goes.
ERROR_ENTRY g_ErrorTable[kvx::kErrorCount];
// Start of the loaded replacement text, or null while none is loaded. It points into the vector
// behind errinfoText() and owns nothing, so it must not be freed, and a new load or a release
// makes an older value stale.
char* g_ErrinfoView = nullptr;

namespace {

// One compiled-in row. The position in the array is the error number, so a row added or removed in
// the middle renumbers all that follow. Surplus rows do not compile, but missing ones at the end
// would be left with null pointers.
struct BuiltInRow {
    // Key that an ERRINFO.MSG block uses to pick the row, and that the static_asserts below
    // compare with the named error numbers. Renaming it breaks replacement files that use the old
    // spelling.
    const char* identifier;
    // Plain text or a printf format. Its conversions are the contract for the row: a replacement
    // has to consume the same arguments, so changing %d to %s here also changes which replacement
    // texts are accepted.
    const char* message;
};

// Identifiers and messages, numbered by position. The texts are the system's own and are kept
// exactly as users have always seen them.
constexpr BuiltInRow kBuiltInRows[kvx::kErrorCount] = {
    /*   0 */ {"Jmp_Address_Error", "the Use of Jmp Label \"%s\" is ilegal!!!"},
    /*   1 */ {"Syntax_Error", "Syntax error happen !!!"},
    /*   2 */ {"Syntax_No_Effect", "operator has no effect; expected operator with side-effect"},
    /*   3 */ {"Detrop_SEnd", "Not Need ) but find !!!"},
    /*   4 */ {"Miss_SStart", "Need ( but not find !!!"},
    /*   5 */ {"Miss_SEnd", "Need ) but not find !!!"},
    /*   6 */ {"Detrop_LEnd", "Not Need } but find !!!"},
    /*   7 */ {"Miss_LEnd", "Need } but not find !!!"},
    /*   8 */ {"Detrop_MarkEnd", "Not Need */ but find !!!"},
    /*   9 */ {"Miss_MarkEnd", "Need */ but not find !!!"},
    /*  10 */ {"Need_Space", "Need space to next symbol !!!"},
    /*  11 */ {"Detrop_Space", "Not need space here !!!"},
    /*  12 */ {"Detrop_Char", "Not need char here !!!"},
    /*  13 */ {"Need_Value", "Here need a value !!!"},
    /*  14 */ {"Bad_Value", "Invalide value !!!"},
    /*  15 */ {"Bad_Char", "Need format 'X' here !!!"},
    /*  16 */ {"Bad_Escape", "'%c' : unrecognized character escape sequence"},
    /*  17 */ {"Bad_EscChr", "'%d' : too big for character"},
    /*  18 */ {"Bad_EscLine", "illegal escape sequence"},
    /*  19 */ {"No_Bit", "Invalid bit operation !!!"},
    /*  20 */ {"Need_Bit", "Here need format : XX.bit !!!"},
    /*  21 */ {"Need_Imm", "Here need format : #xx !!!"},
    /*  22 */ {"EQU_Fail", "Need a defined label or value !!!"},
    /*  23 */ {"No_Operator", "Here +-*/!~() HIGH/LOW/MID can't access !!!"},
    /*  24 */ {"Bad_Dot", "the xxx$%c can't be accessed !!!"},
    /*  25 */ {"Bad_HMLJ", "only Label$H/M/L/J can access !!!"},
    /*  26 */ {"Bad_HML", "only Label$H/M/L can access !!!"},
    /*  27 */ {"Bad_HL", "only Label$H/L can access !!!"},
    /*  28 */ {"Attrib_Order_Error", "HIGH/MID/LOW must before -,!,~ !!!"},
    /*  29 */ {"Attrib_Repeat_Error", "HIGH/MID/LOW repeat too much !!!"},
    /*  30 */ {"Cmd_X_here", "The Command can't be used at here!!!"},
    /*  31 */ {"Cmd_X2_here", "The '%s' is invalid instruction in this chip"},
    /*  32 */ {"Bad_String", "Expect \"string..\" here !!!"},
    /*  33 */ {"UnAccess_Symbol", "Symbol not access here !!!"},
    /*  34 */ {"Undef_Symbol", "Undefined Symbol !!!"},
    /*  35 */ {"Two_Undef", "Can't use over two undefined symbol at one express !!!"},
    /*  36 */ {"Unknow_Command", "Unknown Command !!!"},
    /*  37 */ {"Loss_Follow_Code", "Loss following code at here"},
    /*  38 */ {"Loss_Jump_Code", "Jmp/Call to undef space"},
    /*  39 */ {"UnUse_Code", "The code never be used. 0x%X to 0x%X"},
    /*  40 */ {"Mult_Code", "The code be used at Main_Program & Interrupt. 0x%X to 0x%X"},
    /*  41 */ {"Over_Def_Range", "The value must limit 0x%X - 0x%X !!!"},
    /*  42 */ {"Over_0x100", "The value must limit 0 - 0xFF !!!"},
    /*  43 */ {"Over_0x10000", "The value must limit 0 - 0xFFFF !!!"},
    /*  44 */ {"Over_Range", "The value over range !!!"},
    /*  45 */ {"Over_Imm_Range", "The #nn value over range !!!"},
    /*  46 */ {"Over_Bit1_Range", "The value (MM.b), MM value over range !!!"},
    /*  47 */ {"Over_Bit2_Range", "The value (mm.B), B value over range !!!"},
    /*  48 */ {"Over_Bit3_Range", "The value (mm.B) can not be defined !!!"},
    /*  49 */ {"Code_OverWrite", "The Code has overwrite from here, please check it !!!"},
    /*  50 */ {"Data_OverWrite", "The Data has overwrite from here, please check it !!!"},
    /*  51 */ {"Over_Code", "Over Program-Code Range !!!"},
    /*  52 */ {"Over_Voice", "Over ROM Code Range !!!"},
    /*  53 */ {"Over_RAM", "Over RAM Range !!!"},
    /*  54 */ {"Over_RAM_Bank", "Over RAM bank limit !!!"},
    /*  55 */ {"Jmp_Over", "JMP, CALL, ... command over range !!!"},
    /*  56 */ {"Over_OJump", "Over the JUMP range !!!"},
    /*  57 */ {"Play_Over", "PLAY command over range !!!"},
    /*  58 */ {"Over_List", "The List buffer has over size, force disable list !!!"},
    /*  59 */ {"Over_Stack", "Over Stack, Please check your program for loop-include !!!"},
    /*  60 */ {"Over_TextEqu", "Over TextEqu, Please check your program for loop-textequ !!!"},
    /*  61 */ {"Over_Buf2", "Over Stack, Please check your program for loop-macro !!!"},
    /*  62 */ {"Over_VYLT", "Over Stack, Please check your program for loop-struct !!!"},
    /*  63 */ {"Buffer_Over", "Buffer over range to record data !!!"},
    /*  64 */ {"Inter_Error", "Happen internal unknow error !!!"},
    /*  65 */ {"NewMem_Error", "Insufficient Memory Available !!!"},
    /*  66 */ {"INI_Error", ".INI happen error, stop read !!!"},
    /*  67 */ {"Source_Error", "Source error, stop compile !!!"},
    /*  68 */ {"File_Null", "File not exist, stop compile !!!"},
    /*  69 */ {"File2_Null", "File '%s' not exist, stop compile !!!"},
    /*  70 */ {"No_Chip", "missing CHIP KVxxx at head of program !!!"},
    /*  71 */ {"Chip_Fail", "Wrong device selection !!!"},
    /*  72 */ {"Chip_Redefined", "Chip select fail, can't redefined chip !!!"},
    /*  73 */ {"Not_In_System", "The command only be supported at system !!!"},
    /*  74 */ {"Not_The_uC", "The command not be supported at the serial uC !!!"},
    /*  75 */ {"Before_Chip", "The command must set before CHIP declare !!!"},
    /*  76 */ {"After_Chip", "The command must set after CHIP declare !!!"},
    /*  77 */ {"ICE_Break_Format", "Here need format : .Command reg1, reg2 ... !!!"},
    /*  78 */ {"Segment_Switch", "Can't switch SEGMENT at here !!!"},
    /*  79 */ {"Org_Add_Rule", "only ORG $ + val can access !!!"},
    /*  80 */ {"Org_Sort_Rule", "at use ORG value, the value must greater than $"},
    /*  81 */ {"Align_Format", "Only access .ALIGN number, number = 2, 4, 8,.., 65536 !!!"},
    /*  82 */ {"Text_Format", "Must use the format .TEXT { .. } !!"},
    /*  83 */ {"Instr_Format", "At INSTR & SUBSTR, the start pos must >= 1 !!!"},
    /*  84 */ {"Miss_Colon", "Need : but not found !!!"},
    /*  85 */ {"Miss_Dot", "Need , but not found !!!"},
    /*  86 */ {"Miss_SDot", "Need . but not found !!!"},
    /*  87 */ {"Miss_equ", "Need = but not found !!!"},
    /*  88 */ {"Miss_dequ", "Need := but not found !!!"},
    /*  89 */ {"Miss_ALU", "Need A but not found !!!"},
    /*  90 */ {"Bad_AA", "Only @@: / @@.name: be accessed !!!"},
    /*  91 */ {"Loss_AA", "Need @@: / @@.name , but loss !!!"},
    /*  92 */ {"Code_AA", "@@: only can be placed at .CODE !!!"},
    /*  93 */ {"Label_Redef", "The Label has exist !!!"},
    /*  94 */ {"Symbol_Redef", "The Symbol has been defined !!!"},
    /*  95 */ {"Symbol_Redef2", "The Symbol '%s' has been defined"},
    /*  96 */ {"Symbol_Predef", "The Symbol must be defined before used !!!"},
    /*  97 */ {"Symbol_BadType", "The Symbol has other type !!!"},
    /*  98 */ {"ExtName_Redef", "Extern '%s' has other type !!!"},
    /*  99 */ {"SymName_Predef", "The Symbol '%s' must be defined before used !!!"},
    /* 100 */ {"SymName_Redef", "The Symbol '%s' has been defined !!!"},
    /* 101 */ {"SymName_BadType", "The Symbol '%s' has other type !!!"},
    /* 102 */ {"PubName_Unknow", "The public '%s' is unknown !!!"},
    /* 103 */ {"Unresolved", "unresolved external symbol : %s"},
    /* 104 */ {"IllegalUse", "'%s' : illegal use of type '%s'"},
    /* 105 */ {"NoVariable", "ignored on left of '%s' when no variable is declared"},
    /* 106 */ {"ArgumentVoid", "'void' cannot be an argument type, except for '(void)'"},
    /* 107 */ {"MissBefore", "syntax error : missing '%s' before '%s'"},
    /* 108 */ {"Symbol_Code", "The Symbol must be code label !!!"},
    /* 109 */ {"Symbol_Data", "The Symbol must be data label !!!"},
    /* 110 */ {"Symbol_Label", "The Symbol must be label or set by EQU !!!"},
    /* 111 */ {"Symbol_Const", "The Symbol must be const value !!!"},
    /* 112 */ {"Resource_Redef", "The Resource has exist !!!"},
    /* 113 */ {"Resource_NoUse", "The Resource file not be used !!!"},
    /* 114 */ {"Resource_Error", "Loss the Resource or translate fail !!!"},
    /* 115 */ {"Bad_Resource", "Unexpect filename, please define before PROGRAM !!!"},
    /* 116 */ {"Resource_NoFind", "Resource file not be find !!!"},
    /* 117 */ {"Resource_NoTran", "Resource file translate fail !!!"},
    /* 118 */ {"Array_0", "cannot allocate an array of constant size 0"},
    /* 119 */ {"Array_Need", "need [] format for array type"},
    /* 120 */ {"Array_Large", "Array '%s' too large to allocate"},
    /* 121 */ {"Storage_Fail", "missing storage-class or type specifiers"},
    /* 122 */ {"Data_Type", "Need the symbol which be defined by %s !!!"},
    /* 123 */ {"Allocate_Fail", "Not enough %d WORD to allocate %s varibles"},
    /* 124 */ {"Macro_Error", "Macro error, stop compile !!!"},
    /* 125 */ {"Macro_New_Error", "Not enough MACRO buffer, stop compile !!!"},
    /* 126 */ {"MacroName_Error", "Macro_Name error, stop compile !!!"},
    /* 127 */ {"Macro_Redef", "'%s' : macro redefinition"},
    /* 128 */ {"Loss_Param", "Macro request parament loss !!!"},
    /* 129 */ {"Tran_Param_Val", "Check fail for translate parament to value !!!"},
    /* 130 */ {"EXITM_Fail", "EXITM must be placed in MACRO/REPEAT/FOR/FORC .. ENDM !!!"},
    /* 131 */ {"Macro_Param", "'%s' : unexpected in macro formal parameter list"},
    /* 132 */ {"DefineFmt1", "unexpected format in formal parameter list"},
    /* 133 */ {"DefineFmt2", "not enough actual parameters for macro '%s'"},
    /* 134 */ {"DefineFmt3", "too many actual parameters for macro '%s'"},
    /* 135 */ {"TextEqu_Error", "Define TEXT must be used as <...> !!!"},
    /* 136 */ {"TextEqu_BeUsed", "TEXTEQU be used before defined !!!"},
    /* 137 */ {"TextEqu_Repeat", "TEXTEQU has repeat name at defined !!!"},
    /* 138 */ {"TextEqu_Assign", "TEXT must be assigned by TEXTEQU, CATSTR, ... !!!"},
    /* 139 */ {"Need_TextStr", "Need TEXT or <..> after TEXTEQU, CATSTR, ... !!!"},
    /* 140 */ {"Struct_Fmt1", "'%s' uses undefined struct '%s'"},
    /* 141 */ {"Struct_Fmt2", "Struct has error format"},
    /* 142 */ {"Struct_Fmt3", "'%s' base class undefined"},
    /* 143 */ {"Struct_Fmt4", "'%s::%s' is ambiguous"},
    /* 144 */ {"Struct_Fmt5", "could be the '%s' in base '%s' of class '%s'"},
    /* 145 */ {"Struct_Fmt6", "or the '%s' in base '%s' of class '%s'"},
    /* 146 */ {"Union_Fmt1", "global anonymous unions must be declared static"},
    /* 147 */ {"Union_Fmt2", "'%s' : union cannot have base classes"},
    /* 148 */ {"Union_Fmt3", "untagged '%s' declared no symbols"},
    /* 149 */ {"Struct_Bit0", "'%s' : named bit field cannot have zero width"},
    /* 150 */ {"Struct_Bit1", "'%s' : type of bit field too small for number of bits"},
    /* 151 */ {"Struct_Bit2", "'%s' : bit field cannot have indirection"},
    /* 152 */ {"Typedef_Fmt1", "'typedef ' : ignored on left of '%s %s' when no variable is declared"},
    /* 153 */ {"Condiction_Error", "Condiction error, stop compile !!!"},
    /* 154 */ {"Detrop_ELSE", "Not need ELSE here !!!"},
    /* 155 */ {"Detrop_ELSEIF", "Not need ELSEIF here !!!"},
    /* 156 */ {"Detrop_ENDIF", "Not need ENDIF here !!!"},
    /* 157 */ {"Loss_ENDIF", "Need ENDIF but not found !!!"},
    /* 158 */ {"Detrop_CASE", "Not need CASE here !!!"},
    /* 159 */ {"Detrop_DEFAULT", "Not need DEFAULT here !!!"},
    /* 160 */ {"Detrop_ENDS", "Not need ENDS here !!!"},
    /* 161 */ {"Loss_ENDS", "Need ENDS but not found !!!"},
    /* 162 */ {"ERR_Force", "Forced error"},
    /* 163 */ {"ERR_True", "Forced error - expression flase(not 0)"},
    /* 164 */ {"ERR_False", "Forced error - expression true(0)"},
    /* 165 */ {"ERR_Blank", "Forced error - string blank"},
    /* 166 */ {"ERR_NBlank", "Forced error - string not blank"},
    /* 167 */ {"ERR_Define", "Forced error - symbol defined"},
    /* 168 */ {"ERR_NDefine", "Forced error - symbol not defined"},
    /* 169 */ {"ERR_Dif", "Forced error - string different"},
    /* 170 */ {"ERR_Idn", "Forced error - string identical"},
    /* 171 */ {"LOG_ANDOR", "Only && || can be use for logic operator"},
    /* 172 */ {"LOG_L00", "missing '(' before ')'"},
    /* 173 */ {"LOG_L01", "missing ')' before EOL"},
    /* 174 */ {"LOG_L02", "missing ')' before THEN/GOTO/Asm_Cmd"},
    /* 175 */ {"LOG_AELSE", "missing .IF before .ELSExx / .ENDIF"},
    /* 176 */ {"LOG_BENDIF", "missing .ENDIF before EOF"},
    /* 177 */ {"LOG_AENDW", "missing .WHILE before .ENDW"},
    /* 178 */ {"LOG_AUNTIL", "missing .REPEAT before .UNTIL / .UNTILDZ / .UNTILIZ"},
    /* 179 */ {"LOG_ASWITCH", "missing .SWITCH before .CASE .DEFAULT .ENDS"},
    /* 180 */ {"LOG_ABREAK", "missing .WHILE .REPEAT .SWITCH before .BREAK"},
    /* 181 */ {"LOG_ACONTINUE", "missing .WHILE .REPEAT before .CONTINUE"},
    /* 182 */ {"LOG_GTLT", "Use 'mem/acc >,>=,<,<=,==,!= mem/imm' for logic operator"},
    /* 183 */ {"LOG_PATTERN", "Syntax Error, Ex : .CMD 'bit && mem > imm || !bit'"},
    /* 184 */ {"LOG_NOTBIT", "only '! bit' can be access for logic operator"},
    /* 185 */ {"LOG_IFGO", "only '.IF log THEN/GOTO xxx' can be access for logic operator"},
    /* 186 */ {"LOG_IFTHEN", "for logic '.IF log [THEN] asm_cmd', the 'asm_cmd' must 1 word"},
    /* 187 */ {"LOG_GT255", "Use 'mem/acc > #255' or 'mem/acc <= #255' exist logic question"},
    /* 188 */ {"LOG_LT0", "Use 'mem/acc < #0 ' or 'mem/acc >= #0' exist logic question"},
    /* 189 */ {"LOG_CASE", "case value already used"},
    /* 190 */ {"LOG_DEFAULT", "more than one default"},
    /* 191 */ {"LOG_JMPHERE", "only jmp $ can be supported"},
    /* 192 */ {"LOG_CHKCMD", "The command can't be used at logic boundary"},
    /* 193 */ {"BAD_EXPRESS", "the expression is not valid !!!"},
    /* 194 */ {"OP_NEED_INT", "the expression can't access label or reg for operator"},
    /* 195 */ {"OP_SAME_TYPE", "the expression must use same type to operate"},
    /* 196 */ {"LOSS_UNTIL", "Need .UNTIL / .UNTILDZ before end of routine, but not found !!!"},
    /* 197 */ {"LOSS_ENDW", "Need .ENDW before end of routine, but not found !!!"},
    /* 198 */ {"LOSS_ENDIF", "Need .ENDIF before end of routine, but not found !!!"},
    /* 199 */ {"LOSS_ENDS", "Need .ENDS before end of routine, but not found !!!"},
    /* 200 */ {"Proc_Exist", "The PROC has existed, must ENDP before hrer !!"},
    /* 201 */ {"Endp_Loss", "The PROC '%s' loss ENDP !!"},
    /* 202 */ {"Endp_Match", "The ENDP name is not match PROC name !!"},
    /* 203 */ {"Param_Match", "The parameter is not match to the PROC"},
    /* 204 */ {"Param_Default", "default argument must be memory_name or #INT"},
    /* 205 */ {"Param_DefMem", "default argument must be memory_name"},
    /* 206 */ {"Param_TypeDiff", "second ASM linkage of overloaded function not allowed : parameter %d"},
    /* 207 */ {"Param_Redef_Def", "redefinition of default parameter : parameter %d"},
    /* 208 */ {"Param_See_Declar", "         see declaration of '%s'"},
    /* 209 */ {"Proc_P_Redefined", "redefinition of formal parameter '%s'"},
    /* 210 */ {"Var_Keyword", "Can not use keyword : '%s' for variable !!!"},
    /* 211 */ {"Var_Redefined", "'%s' : redefinition"},
    /* 212 */ {"Local_Syntax", "Need format : Local lab1 [[,] lab2 ..]"},
    /* 213 */ {"Local_Redefined", "The local name '%s' has been declared !!!"},
    /* 214 */ {"Local_Undef", "The local name '%s' not be defined !!!"},
    /* 215 */ {"Local_NotSupport", "LOCAL '%s' only support label type !!!"},
    /* 216 */ {"Local_Error", "The LOCAL command only be used at MACRO type !!!"},
    /* 217 */ {"Public_Syntax", "Need format : Public name1 [[,] name2 ..]"},
    /* 218 */ {"Public_Keyword", "Can not use keyword for public name !!!"},
    /* 219 */ {"Public_Redefined", "The public name has been declared !!!"},
    /* 220 */ {"Extern_Proc", "Need format : Extern PROC name1 (TYPE, ...) [, name2 (TYPE, ...)]"},
    /* 221 */ {"Extern_Format", "Need format : Extern TYPE name1 [, name2 ..]"},
    /* 222 */ {"Extern_Syntax", "Need format : Extern name1 [[,] name2 ..]"},
    /* 223 */ {"Extern_Redef", "Extern name has other type !!!"},
    /* 224 */ {"LIB_Symbol", "%s : the %s symbol '%s' has other type ..."},
    /* 225 */ {"LIB_Symbol2", "\"%s %s\" already defined in %s"},
    /* 226 */ {"NO_CATCH", "No find such error at the command"},
    /* 227 */ {"ERR_CATCH", "No defined the error command"},
    /* 228 */ {"NULL_CATCH", ""},
    /* 229 */ {"Bug_B0MOV_86", "In B0MOV M, #I, the #I can't be #0E6h, #0E7h"},
    /* 230 */ {"Bug_PCL_FEFF", "In ROM address xFEh/xFFh of this chip, any instruction to Change PCL is invalid !!!"},
    /* 231 */ {"Bug_RBANK", "RBANK register only can be written by B0xxx instruction (only available in Bank 0)!!!"},
    /* 232 */ {"Bug_VQ387P", "VQ3P, VQ7P must use DW with high byte != 0"},
    /* 233 */ {"Bug_ICE_AF", "Instant addressing mode can not use #0AFh, please call TARVO FAE"},
    /* 234 */ {"Bug_B0XCH_80FF", "In B0XCH A, M, the address of M can't be 0x80 ~ 0xFF (system register)"},
    /* 235 */ {"Bug_BitTest0", "BTS0 is invaild in this chip, replace BTS0 with B0BTS0 (only available in Bank 0)"},
    /* 236 */ {"Bug_BitTest1", "BTS1 is invaild in this chip, replace BTS1 with B0BTS1 (only available in Bank 0)"},
    /* 237 */ {"Need_AluImm", "Here need parament : ALU or #xx !!!"},
    /* 238 */ {"Msg_LossIntr", "No find interrupt-routine at ORG 8"},
    /* 239 */ {"Msg_AsmRETI", "Before RETI, please use <POP> <B0XCH A, m> to protect FZ"},
    /* 240 */ {"Msg_AddPCL", "The JMP command over 256 boundary"},
    /* 241 */ {"Chk_Code_0_3", "At 0 .. 3, no find JMP (>=8) command !!!"},
    /* 242 */ {"Chk_Code_4_7", "The Code Area 4..7 be reserved for Test !!!"},
    /* 243 */ {"Chk_Code_8", "In ROM address 8 of this chip, only jmp or nop instruction is valid !!!"},
    /* 244 */ {"Chk_Code_0", "The Reset Vector of this version is in ROM address 1 !!!"},
    /* 245 */ {"Chk_Code_3E4_3FB", "The Code Area 0x3E4..0x3FB be reserved for Test !!!"},
    /* 246 */ {"TestCode_OverWrite", "Test-file has some bug, please call TaRvO engineer ..."},
    /* 247 */ {"Chk_Option_Rule", "The rule of code_option check fail !!!"},
    /* 248 */ {"Chk_Option_Loss", "The code_option loss following items !!!"},
    /* 249 */ {"Chk_Option_Pos1", ".Code_Option must be declared after CHIP defined !!"},
    /* 250 */ {"Chk_Option_Pos2", "The code_option can't set at here !!"},
    /* 251 */ {"Chk_Option_Redef", "The code_option has redefined !!"},
    /* 252 */ {"Chk_Option_Hide", "The code_option must hide !!"},
    /* 253 */ {"Chk_Option_NoDef1", "The code_option not be defined !!"},
    /* 254 */ {"Chk_Option_NoDef2", "The code_option not be defined !!"},
    /* 255 */ {"Opt_HighClk_2", "At RC mode, HighClk div 2 must Enable !!"},
    /* 256 */ {"Opt_OSG_Enable", "At slow crystal, OSG must Enable !!"},
    /* 257 */ {"Over_IP_Bound", "The code may be over 16K boundary, please check it !!!"},
    /* 258 */ {"Over_0x8087", "The value must limit 0x80 - 0x87 !!!"},
    /* 259 */ {"Over_0x808F", "The value must limit 0x80 - 0x8F !!!"},
    /* 260 */ {"Over_B0cmd", "The B0xxx command only access memory < 0x100 !!!"},
    /* 261 */ {"Err_RBANK", "Error RAM bank at access RAM 0x%X (RBANK = %d)"},
    /* 262 */ {"RAM_ReadOnly", "This is read-only RAM .."},
    /* 263 */ {"RAM_WriteOnly", "This is write-only RAM .."},
    /* 264 */ {"RAM_XModify", "The \"Read then Modify Write\" instruction (e.g. ADD M, A) can't access the system register '%s' (0x%X)"},
    /* 265 */ {"RAM_NoUse", "The RAM can't use .."},
    /* 266 */ {"BIT_ReadOnly", "This is read-only BIT .."},
    /* 267 */ {"BIT_WriteOnly", "This is write-only BIT .."},
    /* 268 */ {"BIT_NoUse", "The BIT can't use .."},
    /* 269 */ {"BIT_MoveOnly", "Only can use MOV command to change the bit .."},
    /* 270 */ {"RAM_WriteHigh", "This value of A must or with 0x%X"},
    /* 271 */ {"RAM_WriteLow", "This value of A must and with 0x%X"},
    /* 272 */ {"Roll_Pos", ".Rolling_Code command only be placed at .CODE segment !!!"},
    /* 273 */ {"Roll_Cnt", "The maximum size of Rolling Code is 4 words !!!"},
    /* 274 */ {"Roll_EvenAdr", ".Rolling_Code address can't be placed at the even address, please change to the odd address !!!"},
    /* 275 */ {"Roll_1or8Adr", "Rolling_Code address range can't be placed at the address 0x00 or 0x08 !!!"},
    /* 276 */ {"Chk_Green_B0BSET", "In this chip, only 'B0BSET 0xFF.7' instruction is valid for wakeup Green Mode !!!"},
    /* 277 */ {"Chk_Green_NOP", "In this chip, only NOP instruction is valid for wakeup Green Mode !!!"},
    /* 278 */ {"Chk_Green_B0BSET_0XEF", "In this chip, only 'B0BSET 0xEF.7' instruction is valid for wakeup Green Mode !!!"},
    /* 279 */ {"Chip_Format", "only <CHIP xx, PIC> can be access"},
    /* 280 */ {"AsmOpt_Format", ".Assembly Option num title, str0, str1 !!"},
    /* 281 */ {"AsmOpt2_Format", "Need format : .Assembly MASK_TEST_CODE v4, v5, v6, v7 !!"},
    /* 282 */ {"AsmOpt3_Format", "Loss .Assembly MASK_TEST_CODE v4, v5, v6, v7 !!"},
    /* 283 */ {"AsmOpt4_Format", ".INC format fail !!"},
    /* 284 */ {"HelpOpt_Format", "Need format : .Help { name : \".... \" }"},
    /* 285 */ {"Over_AuxiOpt", "Over buffer of AuxiOption"},
    /* 286 */ {"PicAsm1_Format", "Only [ Command Mem, W/F ] can access !!"},
    /* 287 */ {"PicAsm2_Format", "Only [ Command Mem, Bit ( < 8) ] can access !!"},
    /* 288 */ {"PicAsm3_Format", "Only 0xD1 .. 0xD7 can access !!"},
    /* 289 */ {"Error_Return", ""},
};

// Each named error number names the row it stands for.
constexpr bool rowIs(int n, std::string_view identifier)
{
    // string_view compares the characters, where comparing the two const char pointers would
    // compare addresses. An n outside the table, or a row left null, makes this no constant
    // expression, so the static_assert stops the build in that case too.
    return std::string_view(kBuiltInRows[n].identifier) == identifier;
}
// These checks tie the constants to the row order at compile time. For example, Need_Bit is row
// 20; a row inserted above it moves it to 21, and the check on kErrNeedBit fails until the
// constant follows. Rows without a check, such as Detrop_LEnd (6) and Miss_LEnd (7), could be
// swapped without the build noticing, so take extra care when moving those.
static_assert(rowIs(kErrSyntax, "Syntax_Error"));
static_assert(rowIs(kErrSyntaxNoEffect, "Syntax_No_Effect"));
static_assert(rowIs(kErrDetropSEnd, "Detrop_SEnd"));
static_assert(rowIs(kErrMissSStart, "Miss_SStart"));
static_assert(rowIs(kErrMissSEnd, "Miss_SEnd"));
static_assert(rowIs(kErrDetropMarkEnd, "Detrop_MarkEnd"));
static_assert(rowIs(kErrMissMarkEnd, "Miss_MarkEnd"));
static_assert(rowIs(kErrNeedSpace, "Need_Space"));
static_assert(rowIs(kErrDetropSpace, "Detrop_Space"));
static_assert(rowIs(kErrDetropChar, "Detrop_Char"));
static_assert(rowIs(kErrNeedValue, "Need_Value"));
static_assert(rowIs(kErrBadValue, "Bad_Value"));
static_assert(rowIs(kErrBadChar, "Bad_Char"));
static_assert(rowIs(kErrBadEscape, "Bad_Escape"));
static_assert(rowIs(kErrBadEscChr, "Bad_EscChr"));
static_assert(rowIs(kErrBadEscLine, "Bad_EscLine"));
static_assert(rowIs(kErrNoBit, "No_Bit"));
static_assert(rowIs(kErrNeedBit, "Need_Bit"));
static_assert(rowIs(kErrEquFail, "EQU_Fail"));
static_assert(rowIs(kErrNoOperator, "No_Operator"));
static_assert(rowIs(kErrBadHmlj, "Bad_HMLJ"));
static_assert(rowIs(kErrCmdXHere, "Cmd_X_here"));
static_assert(rowIs(kErrCmdX2Here, "Cmd_X2_here"));
static_assert(rowIs(kErrBadString, "Bad_String"));
static_assert(rowIs(kErrUndefSymbol, "Undef_Symbol"));
static_assert(rowIs(kErrTwoUndef, "Two_Undef"));
static_assert(rowIs(kErrUnknownCommand, "Unknow_Command"));
static_assert(rowIs(kErrLossFollowCode, "Loss_Follow_Code"));
static_assert(rowIs(kErrLossJumpCode, "Loss_Jump_Code"));
static_assert(rowIs(kErrUnUseCode, "UnUse_Code"));
static_assert(rowIs(kErrMultCode, "Mult_Code"));
static_assert(rowIs(kErrOver0x100, "Over_0x100"));
static_assert(rowIs(kErrOver0x10000, "Over_0x10000"));
static_assert(rowIs(kErrOverRange, "Over_Range"));
static_assert(rowIs(kErrOverImmRange, "Over_Imm_Range"));
static_assert(rowIs(kErrOverBit1Range, "Over_Bit1_Range"));
static_assert(rowIs(kErrOverBit2Range, "Over_Bit2_Range"));
static_assert(rowIs(kErrOverBit3Range, "Over_Bit3_Range"));
static_assert(rowIs(kErrCodeOverWrite, "Code_OverWrite"));
static_assert(rowIs(kErrDataOverWrite, "Data_OverWrite"));
static_assert(rowIs(kErrOverCode, "Over_Code"));
static_assert(rowIs(kErrOverVoice, "Over_Voice"));
static_assert(rowIs(kErrOverRam, "Over_RAM"));
static_assert(rowIs(kErrOverRamBank, "Over_RAM_Bank"));
static_assert(rowIs(kErrJmpOver, "Jmp_Over"));
static_assert(rowIs(kErrOverOJump, "Over_OJump"));
static_assert(rowIs(kErrOverList, "Over_List"));
static_assert(rowIs(kErrOverStack, "Over_Stack"));
static_assert(rowIs(kErrOverTextEqu, "Over_TextEqu"));
static_assert(rowIs(kErrOverBuf2, "Over_Buf2"));
static_assert(rowIs(kErrOverVylt, "Over_VYLT"));
static_assert(rowIs(kErrBufferOver, "Buffer_Over"));
static_assert(rowIs(kErrInterError, "Inter_Error"));
static_assert(rowIs(kErrNewMem, "NewMem_Error"));
static_assert(rowIs(kErrSourceError, "Source_Error"));
static_assert(rowIs(kErrFileNull, "File_Null"));
static_assert(rowIs(kErrNoChip, "No_Chip"));
static_assert(rowIs(kErrChipFail, "Chip_Fail"));
static_assert(rowIs(kErrChipRedefined, "Chip_Redefined"));
static_assert(rowIs(kErrNotInSystem, "Not_In_System"));
static_assert(rowIs(kErrNotTheChip, "Not_The_uC"));
static_assert(rowIs(kErrAfterChip, "After_Chip"));
static_assert(rowIs(kErrIceBreakFormat, "ICE_Break_Format"));
static_assert(rowIs(kErrOrgAddRule, "Org_Add_Rule"));
static_assert(rowIs(kErrAlignFormat, "Align_Format"));
static_assert(rowIs(kErrTextFormat, "Text_Format"));
static_assert(rowIs(kErrInstrFormat, "Instr_Format"));
static_assert(rowIs(kErrMissColon, "Miss_Colon"));
static_assert(rowIs(kErrMissDot, "Miss_Dot"));
static_assert(rowIs(kErrMissEqu, "Miss_equ"));
static_assert(rowIs(kErrMissAlu, "Miss_ALU"));
static_assert(rowIs(kErrBadAa, "Bad_AA"));
static_assert(rowIs(kErrLossAa, "Loss_AA"));
static_assert(rowIs(kErrCodeAa, "Code_AA"));
static_assert(rowIs(kErrSymbolRedef, "Symbol_Redef"));
static_assert(rowIs(kErrSymbolRedef2, "Symbol_Redef2"));
static_assert(rowIs(kErrSymbolPredef, "Symbol_Predef"));
static_assert(rowIs(kErrSymbolBadType, "Symbol_BadType"));
static_assert(rowIs(kErrSymNameBadType, "SymName_BadType"));
static_assert(rowIs(kErrUnresolved, "Unresolved"));
static_assert(rowIs(kErrSymbolCode, "Symbol_Code"));
static_assert(rowIs(kErrSymbolData, "Symbol_Data"));
static_assert(rowIs(kErrResourceNoFind, "Resource_NoFind"));
static_assert(rowIs(kErrResourceNoTran, "Resource_NoTran"));
static_assert(rowIs(kErrMacro, "Macro_Error"));
static_assert(rowIs(kErrMacroNew, "Macro_New_Error"));
static_assert(rowIs(kErrMacroName, "MacroName_Error"));
static_assert(rowIs(kErrLossParam, "Loss_Param"));
static_assert(rowIs(kErrTranParamVal, "Tran_Param_Val"));
static_assert(rowIs(kErrExitmFail, "EXITM_Fail"));
static_assert(rowIs(kErrTextEquError, "TextEqu_Error"));
static_assert(rowIs(kErrTextEquBeUsed, "TextEqu_BeUsed"));
static_assert(rowIs(kErrTextEquRepeat, "TextEqu_Repeat"));
static_assert(rowIs(kErrNeedTextStr, "Need_TextStr"));
// These three constants are named after their messages and not after the identifiers, so the link
// to rows 143 to 145 is visible only here. The first message takes two strings, the other two take
// three each.
static_assert(rowIs(kErrStructAmbiguous, "Struct_Fmt4"));
static_assert(rowIs(kErrStructCouldBe, "Struct_Fmt5"));
static_assert(rowIs(kErrStructOrThe, "Struct_Fmt6"));
static_assert(rowIs(kErrCondiction, "Condiction_Error"));
static_assert(rowIs(kErrDetropElse, "Detrop_ELSE"));
static_assert(rowIs(kErrDetropElseif, "Detrop_ELSEIF"));
static_assert(rowIs(kErrDetropEndif, "Detrop_ENDIF"));
static_assert(rowIs(kErrLossEndif, "Loss_ENDIF"));
static_assert(rowIs(kErrForce, "ERR_Force"));
static_assert(rowIs(kErrTrue, "ERR_True"));
static_assert(rowIs(kErrFalse, "ERR_False"));
static_assert(rowIs(kErrBlank, "ERR_Blank"));
static_assert(rowIs(kErrNBlank, "ERR_NBlank"));
static_assert(rowIs(kErrDefine, "ERR_Define"));
static_assert(rowIs(kErrNDefine, "ERR_NDefine"));
static_assert(rowIs(kErrDif, "ERR_Dif"));
static_assert(rowIs(kErrIdn, "ERR_Idn"));
static_assert(rowIs(kErrLogAndOr, "LOG_ANDOR"));
static_assert(rowIs(kErrLogL00, "LOG_L00"));
static_assert(rowIs(kErrLogL01, "LOG_L01"));
static_assert(rowIs(kErrLogAElse, "LOG_AELSE"));
static_assert(rowIs(kErrLogBEndIf, "LOG_BENDIF"));
static_assert(rowIs(kErrLogChkCmd, "LOG_CHKCMD"));
static_assert(rowIs(kErrBadExpress, "BAD_EXPRESS"));
static_assert(rowIs(kErrOpNeedInt, "OP_NEED_INT"));
static_assert(rowIs(kErrOpSameType, "OP_SAME_TYPE"));
static_assert(rowIs(kErrLossEndIf, "LOSS_ENDIF"));
static_assert(rowIs(kErrProcExist, "Proc_Exist"));
static_assert(rowIs(kErrEndpMatch, "Endp_Match"));
static_assert(rowIs(kErrParamMatch, "Param_Match"));
static_assert(rowIs(kErrSeeDeclaration, "Param_See_Declar"));
static_assert(rowIs(kErrProcParamRedefined, "Proc_P_Redefined"));
static_assert(rowIs(kErrVarKeyword, "Var_Keyword"));
static_assert(rowIs(kErrVarRedefined, "Var_Redefined"));
static_assert(rowIs(kErrLocalSyntax, "Local_Syntax"));
static_assert(rowIs(kErrLocalRedefined, "Local_Redefined"));
static_assert(rowIs(kErrLocalUndef, "Local_Undef"));
static_assert(rowIs(kErrLocalNotSupport, "Local_NotSupport"));
static_assert(rowIs(kErrLocalError, "Local_Error"));
static_assert(rowIs(kErrLibSymbol, "LIB_Symbol"));
static_assert(rowIs(kErrLibSymbol2, "LIB_Symbol2"));
static_assert(rowIs(kErrNoCatch, "NO_CATCH"));
static_assert(rowIs(kErrErrCatch, "ERR_CATCH"));
static_assert(rowIs(kErrBugB0Mov86, "Bug_B0MOV_86"));
static_assert(rowIs(kErrBugPclFeff, "Bug_PCL_FEFF"));
static_assert(rowIs(kErrBugVq387P, "Bug_VQ387P"));
static_assert(rowIs(kErrBugIceAf, "Bug_ICE_AF"));
static_assert(rowIs(kErrBugB0Xch80Ff, "Bug_B0XCH_80FF"));
static_assert(rowIs(kErrBugBitTest0, "Bug_BitTest0"));
static_assert(rowIs(kErrBugBitTest1, "Bug_BitTest1"));
static_assert(rowIs(kErrNeedAluImm, "Need_AluImm"));
static_assert(rowIs(kErrMsgLossIntr, "Msg_LossIntr"));
static_assert(rowIs(kErrMsgAsmReti, "Msg_AsmRETI"));
static_assert(rowIs(kErrMsgAddPcl, "Msg_AddPCL"));
static_assert(rowIs(kErrChkCode03, "Chk_Code_0_3"));
static_assert(rowIs(kErrChkCode47, "Chk_Code_4_7"));
static_assert(rowIs(kErrChkCode8, "Chk_Code_8"));
static_assert(rowIs(kErrChkCode0, "Chk_Code_0"));
static_assert(rowIs(kErrChkCode3E4, "Chk_Code_3E4_3FB"));
static_assert(rowIs(kErrTestCodeOverWrite, "TestCode_OverWrite"));
static_assert(rowIs(kErrChkOptionRule, "Chk_Option_Rule"));
static_assert(rowIs(kErrOptionPos1, "Chk_Option_Pos1"));
static_assert(rowIs(kErrChkOptionPos2, "Chk_Option_Pos2"));
static_assert(rowIs(kErrOptionRedef, "Chk_Option_Redef"));
// Rows 253 and 254 carry the same message, so only the identifier tells them apart. Comparing
// identifiers catches a swap of the two that a comparison of the texts would miss.
static_assert(rowIs(kErrChkOptionNoDef1, "Chk_Option_NoDef1"));
static_assert(rowIs(kErrOptionNoDef2, "Chk_Option_NoDef2"));
// This constant's name gives no hint of its row. It has to equal the position of Opt_OSG_Enable,
// which is 256, so inserting or removing a row before that one means changing the constant as
// well.
static_assert(rowIs(kErrLevelCount, "Opt_OSG_Enable"));
static_assert(rowIs(kErrOverIpBound, "Over_IP_Bound"));
static_assert(rowIs(kErrOverB0Cmd, "Over_B0cmd"));
static_assert(rowIs(kErrRamReadOnly, "RAM_ReadOnly"));
static_assert(rowIs(kErrRamWriteOnly, "RAM_WriteOnly"));
static_assert(rowIs(kErrRamXModify, "RAM_XModify"));
static_assert(rowIs(kErrRamNoUse, "RAM_NoUse"));
static_assert(rowIs(kErrBitReadOnly, "BIT_ReadOnly"));
static_assert(rowIs(kErrBitWriteOnly, "BIT_WriteOnly"));
static_assert(rowIs(kErrBitNoUse, "BIT_NoUse"));
static_assert(rowIs(kErrBitMoveOnly, "BIT_MoveOnly"));
static_assert(rowIs(kErrRamWriteHigh, "RAM_WriteHigh"));
static_assert(rowIs(kErrRamWriteLow, "RAM_WriteLow"));
static_assert(rowIs(kErrRollPos, "Roll_Pos"));
static_assert(rowIs(kErrRollCnt, "Roll_Cnt"));
static_assert(rowIs(kErrRollEvenAdr, "Roll_EvenAdr"));
static_assert(rowIs(kErrRoll1or8Adr, "Roll_1or8Adr"));
static_assert(rowIs(kErrChipFormat, "Chip_Format"));
static_assert(rowIs(kErrAsmOptFormat, "AsmOpt_Format"));
static_assert(rowIs(kErrAsmOpt2Format, "AsmOpt2_Format"));
static_assert(rowIs(kErrAsmOpt3Format, "AsmOpt3_Format"));
static_assert(rowIs(kErrAsmOpt4Format, "AsmOpt4_Format"));
static_assert(rowIs(kErrHelpOptFormat, "HelpOpt_Format"));
// The order of the checks does not matter, only the pairing does: these two rows are 258 and 259,
// well before the AsmOpt rows checked just above.
static_assert(rowIs(kErrOver0x8087, "Over_0x8087"));
static_assert(rowIs(kErrOver0x808F, "Over_0x808F"));
static_assert(rowIs(kErrOverAuxiOpt, "Over_AuxiOpt"));
static_assert(rowIs(kErrPicAsm1Format, "PicAsm1_Format"));
static_assert(rowIs(kErrPicAsm2Format, "PicAsm2_Format"));
static_assert(rowIs(kErrPicAsm3Format, "PicAsm3_Format"));

// Next row that Asm_Error_Entry_Init fills.
int s_nextRow = 0;

// The loaded ERRINFO.MSG text, with a terminating zero. It is held by an object that is never
// destroyed: the arena's exit step, which runs after every other exit-time destructor, releases
// the text and must not meet a vector that is already gone.
std::vector<char>& errinfoText()
{
    // The function-local static is created on first use, so the text can be asked for at any point
    // of start-up. Only the vector object stays for good; releaseErrinfoView frees its characters,
    // and a later load fills the same object again.
    static auto* const text = new std::vector<char>;
    return *text;
}

// Per row, the first continuation line of its replacement.
const char* s_continuation[kvx::kErrorCount] = {};

// Views handed out by Asm_Map_File_Copy, with their sizes (needed to release them).
std::mutex s_viewsMutex;
// Keyed by the exact start address of a view. Guarded by s_viewsMutex, so each access has to hold
// that lock. The map is an ordinary static with the default initialisation priority, so files must
// not be mapped from an initialiser that runs before it, such as the one that builds the error
// table.
std::map<char*, std::size_t> s_views;

// Builds the table before any other static initialiser can report an error.
struct ErrorTableInit {
    // Touches only data that needs no earlier dynamic initialisation: kBuiltInRows is constexpr
    // and s_nextRow starts from a constant. Anything added to this path must keep to that, because
    // ordinary statics such as s_views do not exist yet at this point.
    ErrorTableInit() { Asm_Build_Error_Table(); }
};
// Lower priorities run first, across all translation units, and objects without the attribute come
// after those with it. Values up to 100 are reserved for the implementation, so 102 is close to
// the earliest that a program may use. Without the attribute the order between this object and
// statics of other source files would be unspecified, and an early lookup could find empty rows.
__attribute__((init_priority(102))) ErrorTableInit s_errorTableInit;

}  // namespace

// Appends one row at s_nextRow. The number argument is ignored: the order of the calls alone
// decides which row is filled. The pointers are stored without copying the strings, so both
// strings must outlive the table, as the literals of kBuiltInRows do.
void Asm_Error_Entry_Init(int /*number*/, const char* identifier, const char* message)
{
    // After a full build s_nextRow equals kErrorCount, so further calls are dropped here and
    // cannot write past the table. Only Asm_Build_Error_Table sets the counter back.
    if (s_nextRow >= kvx::kErrorCount)
        return;
    // Only identifier and message are written. A replacement already set on the row stays, and it
    // keeps precedence in Asm_Error_Message.
    g_ErrorTable[s_nextRow].identifier = identifier;
    g_ErrorTable[s_nextRow].message = message;
    ++s_nextRow;
}

// Fills the table from the compiled-in rows and can be run again, since it rewinds the fill
// position first. It does not undo a loaded ERRINFO.MSG; that takes releaseErrinfoView.
void Asm_Build_Error_Table()
{
    // Without this reset a second build would start at kErrorCount and every append would be
    // ignored.
    s_nextRow = 0;
    // The rows must be passed in ascending order, because the append goes by position and not by
    // n.
    for (int n = 0; n < kvx::kErrorCount; ++n)
        Asm_Error_Entry_Init(n, kBuiltInRows[n].identifier, kBuiltInRows[n].message);
}

// Gives the text in force for error n and never returns null: an out-of-range number or an
// unfilled row yields an empty string. The result may be a printf format. When it comes from a
// replacement it points into the loaded text, so it must not be kept across a load or a release.
const char* Asm_Error_Message(int n)
{
    // Also covers kErrorCount itself, the value with which Asm_Find_Error_Id reports no match.
    // Feeding such a result straight in gives an empty text and not a read past the table.
    if (n < 0 || n >= kvx::kErrorCount)
        return "";
    const ERROR_ENTRY& row = g_ErrorTable[n];
    // The test is for null and not for an empty string, so an empty replacement still hides the
    // built-in message.
    if (row.replacement != nullptr)
        return row.replacement;
    // The message is null only for a row that has not been filled, for instance if a lookup came
    // before the table was built.
    return row.message != nullptr ? row.message : "";
}

// Gives the extra line that belongs to a replacement, without its leading tab. Null means there is
// nothing more to show: the number is out of range, the built-in message is in force, or the
// replacement had a single line. The pointer has the same lifetime as the replacement.
const char* Asm_Error_Continuation(int n)
{
    if (n < 0 || n >= kvx::kErrorCount || g_ErrorTable[n].replacement == nullptr)
        return nullptr;
    return s_continuation[n];
}

// Searches the identifiers from row 0 upwards and returns the first match through equalsNoCase. No
// match, or a null text, returns kErrorCount, which is one past the last row, so the result has to
// be tested before it is used as an index.
int Asm_Find_Error_Id(const char* text)
{
    if (text == nullptr)
        return kvx::kErrorCount;
    for (int n = 0; n < kvx::kErrorCount; ++n) {
        // Read from the live table and not from kBuiltInRows, so a search before the table is
        // built finds nothing. The null test below skips such unfilled rows.
        const char* id = g_ErrorTable[n].identifier;
        if (id != nullptr && kvx::equalsNoCase(id, text))
            return n;
    }
    return kvx::kErrorCount;
}

// ---------------------------------------------------------------------------------------------
// Private copies of files

char* Asm_Map_File_Copy(const char* path, std::uint32_t* outSize)
{
    // Cleared before anything can fail, so every early return leaves a size of 0 beside the null
    // result.
    if (outSize != nullptr)
        *outSize = 0;
    // Maps the file and hands the view to the caller, who gives it back through
    // Asm_Unmap_File_Copy. No terminating zero is added, so the contents have to be read by
    // outSize and not as a C string.
    if (path == nullptr)
        return nullptr;
    // A private writable mapping: writes change only this process's copy, never the file.
    kvx::MappedMemory mapped = kvx::MappedMemory::privateCopy(kvx::resolvePath(path), 0xFFFFFFFFu);
    // Taken before release(), because from then on the object no longer owns the view and this
    // function has to remember the size itself. Unmapping needs it later, and the caller hands
    // back only the pointer.
    const std::size_t size = mapped.size();
    void* view = mapped.release();
    if (view == nullptr)
        return nullptr;
    {
        // The braces limit the lock to the registration. Mapping the file, the slow part, happens
        // before it, so other threads are not held up.
        std::lock_guard<std::mutex> lock(s_viewsMutex);
        s_views[static_cast<char*>(view)] = size;
    }
    if (outSize != nullptr)
        *outSize = static_cast<std::uint32_t>(size);
    return static_cast<char*>(view);
}

// Releases a view obtained from Asm_Map_File_Copy. The pointer must be the exact start address
// that was returned; one into the middle of the view is not found and nothing is released. Null is
// accepted and ignored.
void Asm_Unmap_File_Copy(char* view)
{
    if (view == nullptr)
        return;
    std::size_t size = 0;
    {
        std::lock_guard<std::mutex> lock(s_viewsMutex);
        auto it = s_views.find(view);
        // An address that is not registered is left alone, since there is no size to unmap it
        // with. This includes a view whose entry an earlier call has already removed.
        if (it == s_views.end())
            return;
        size = it->second;
        // The entry goes before the memory does. In the reverse order, another thread could be
        // given the same address for a new mapping between the two steps, and this erase would
        // then remove the entry of that new view.
        s_views.erase(it);
    }
    // Runs outside the lock. That works because the entry has already been taken out, so a second
    // call with the same pointer can no longer reach this line for the same view.
    kvx::unmapMemory(view, size);
}

// ---------------------------------------------------------------------------------------------
// ERRINFO.MSG

namespace {

// Appends the argument types that a printf format consumes, one letter per argument: i int,
// l long, L long long, z size, d double, D long double, s text, p pointer. False when the
// format holds a conversion whose arguments cannot be told (an unknown one, %n, a lone '%').
bool formatSignature(const char* fmt, std::string& sig)
{
    // A width or a precision: digits, or "*" that takes an int argument.
    const auto skipCount = [&sig](const char*& p) {
        // A star takes its number from the argument list, ahead of the value to be printed. Its
        // letter must therefore be added before that of the conversion, or a format with "%*d"
        // would look the same as one with "%d".
        if (*p == '*') {
            sig += 'i';
            ++p;
        }
        while (*p >= '0' && *p <= '9')
            ++p;
    };
    for (const char* p = fmt; *p != '\0'; ++p) {
        if (*p != '%')
            continue;
        ++p;
        // "%%" prints a percent sign and consumes no argument. The loop's own increment then steps
        // over the second sign.
        if (*p == '%')
            continue;
        // The test for the zero byte has to come first. strchr also finds the terminator of its
        // search string, so at the end of the format it would report a match and p would run past
        // the end.
        while (*p != '\0' && std::strchr("-+ #0'", *p) != nullptr)
            ++p;
        skipCount(p);
        // A point with neither digits nor a star after it is valid and means precision zero;
        // skipCount then simply leaves p where it is.
        if (*p == '.') {
            ++p;
            skipCount(p);
        }
        // Records the class of the length modifier and not its spelling, so that modifiers treated
        // as the same argument size compare equal. "%lld" and "%jd", for instance, both end up as
        // 'L'.
        char length = 0;   // 0 none, 'h' h or hh, 'l' l, 'L' ll/q/j, 'z' z/t, 'D' L
        if (*p == 'h') {
            length = 'h';
            ++p;
            // h and hh need no distinction: char and short are promoted to int when passed through
            // a variable argument list, so both consume an int.
            if (*p == 'h')
                ++p;
        } else if (*p == 'l') {
            length = 'l';
            ++p;
            if (*p == 'l') {
                length = 'L';
                ++p;
            }
        } else if (*p == 'q' || *p == 'j') {
            length = 'L';
            ++p;
        } else if (*p == 'z' || *p == 't') {
            length = 'z';
            ++p;
        } else if (*p == 'L') {
            length = 'D';
            ++p;
        }
        // Catches a format that breaks off inside a conversion, such as "100%" or "%l". This must
        // come before the strchr tests below, which would take the zero byte for a match, after
        // which the loop would step past the end of the string.
        if (*p == '\0')
            return false;
        // Signed, unsigned and character conversions share one letter because they take an
        // argument of the same size. A replacement may thus show a value as %X where the built-in
        // message has %d or %c, but not as %ld.
        if (std::strchr("diouxXc", *p) != nullptr) {
            // 'D' stands for the L modifier, which belongs to the floating conversions only.
            if (length == 'D')
                return false;
            // With 'D' already excluded, the remaining lengths 'l', 'L' and 'z' serve directly as
            // the signature letter.
            sig += (length == 0 || length == 'h') ? 'i' : length;
        } else if (std::strchr("eEfFgGaA", *p) != nullptr) {
            // An l is allowed and changes nothing here: "%lf" and "%f" both take a double, since a
            // float argument is promoted to double.
            if (length != 0 && length != 'l' && length != 'D')
                return false;
            sig += (length == 'D') ? 'D' : 'd';
        } else if (*p == 's' || *p == 'p') {
            // With a modifier, as in "%ls", the argument would be a wide string and not a char
            // pointer, so such a format is refused and not treated as 's'.
            if (length != 0)
                return false;
            sig += *p;
        } else {
            // Numbered arguments end up here as well: in "%1$s" the digit is read as a width and
            // the '$' is then no known conversion. A replacement therefore cannot reorder its
            // arguments that way.
            return false;
        }
    }
    // A format without conversions arrives here with nothing added, so a built-in message without
    // arguments accepts only replacements that take none either.
    return true;
}

// A replacement is used as the format of the formatted reporters, so it must consume the same
// arguments as the built-in message, in the same order.
bool sameConversions(const char* builtIn, const char* replacement)
{
    // Example: the Allocate_Fail message has %d before %s, so want is "is". A replacement that
    // names the variables first and the count second gives "si" and is refused, because the
    // reporter would hand its int to %s. An unreadable format on either side also counts as a
    // mismatch.
    std::string want;
    std::string got;
    return formatSignature(builtIn, want) && formatSignature(replacement, got) && want == got;
}

// Shows the line at which loading stopped, counted from 1. In loadErrinfoText each call is
// followed by a return, so one load shows at most one box.
void showLoadProblem(int lineNumber, const char* lineText)
{
    // "Line %d error, %s", formatted without a bound on the line's length.
    const std::string text =
        "Line " + std::to_string(lineNumber) + " error, " + std::string(lineText);
    Ide_Message_Box(text, MB_OK | MB_ICONQUESTION);
}

// One line of the text, cut at its end, which is overwritten by a zero byte. Only CR LF ends a
// line of this file: a line that meets a lone LF, a lone CR or the end of the text first has no
// end (its text is then what precedes that byte).
struct CutLine {
    // Points into the buffer that was cut and stays usable as a C string until that buffer is
    // released; nothing is copied.
    char* text;    // start of the line
    // When false the line is treated as damaged by loadErrinfoText, even if it is merely the last
    // line of the file without a final CR LF.
    bool hasEnd;   // a CR LF followed it
    // When the line had no end this is the place of the cut itself, which now holds a zero byte,
    // so the rest of the text can no longer be reached through it.
    char* next;    // start of the following line
};

// Example: for "Need_Bit" followed by CR LF and a tab, text is "Need_Bit", hasEnd is true and next
// points at the tab. The buffer must be writable and end in a zero byte.
CutLine cutLine(char* start)
{
    char* p = start;
    while (*p != '\0' && *p != '\r' && *p != '\n')
        ++p;
    // Both this test and the choice of next have to be made before the zero byte is written, as it
    // overwrites the CR they depend on. Reading p[1] stays inside the text: it happens only when
    // p[0] is a CR, and at least the terminating zero follows that.
    const bool hasEnd = p[0] == '\r' && p[1] == '\n';
    char* next = hasEnd ? p + 2 : p;
    *p = '\0';
    return {start, hasEnd, next};
}

}  // namespace

// Puts the built-in messages back in force and frees the loaded text. Pointers obtained earlier
// from Asm_Error_Message or Asm_Error_Continuation may go stale here. Unlike the view register,
// the table has no lock, so no other thread may be reading messages during a release or a load.
// Calling this with nothing loaded changes nothing.
void kvx::releaseErrinfoView()
{
    // Every pointer into the text is dropped first, so the table does not refer to freed memory at
    // any step.
    for (int n = 0; n < kvx::kErrorCount; ++n) {
        g_ErrorTable[n].replacement = nullptr;
        s_continuation[n] = nullptr;
    }
    g_ErrinfoView = nullptr;
    // Swapping with an empty temporary gives the memory back at the end of the statement; clear()
    // would keep the capacity allocated.
    std::vector<char>().swap(errinfoText());
}

// Parses blocks made of an identifier line, a message line that starts with a tab, and further
// tabbed lines if wanted, each ended by CR LF. Example: "Need_Bit", then a tabbed "Use RAM.bit",
// then a tabbed "See the list" sets the replacement of row 20 to "Use RAM.bit" and its
// continuation to "See the list". Loading stops at the first bad line, but rows accepted before it
// keep their replacements.
void kvx::loadErrinfoText(const char* data, std::uint32_t size)
{
    // Runs before data is read, so data must not point into the text loaded earlier.
    releaseErrinfoView();
    std::vector<char>& text = errinfoText();
    // The table will point into this copy, which makes it independent of the caller's memory. The
    // caller may release data as soon as this function returns.
    text.assign(data, data + size);
    text.push_back('\0');
    // Taken only after push_back, which may move the characters to a new allocation. From here on
    // the vector must not grow, since table rows are about to point into it.
    g_ErrinfoView = text.data();

    char* cursor = g_ErrinfoView;
    int lineNumber = 1;
    // Each pass handles one blank line or one whole block. An empty text never enters the loop,
    // and a zero byte at the start of a line ends the loading quietly, just like the end of the
    // text.
    while (*cursor != '\0') {
        CutLine id = cutLine(cursor);
        // Only a truly empty line counts as blank; one with spaces is looked up as an identifier
        // and reported. Blank lines are accepted only here, so one between an identifier and its
        // message is an error.
        if (id.hasEnd && id.text[0] == '\0') {   // empty line before a block
            ++lineNumber;
            cursor = id.next;
            continue;
        }
        // The whole line goes to the lookup without trimming. A line without CR LF is not looked
        // up at all but given the not-found value, so both faults share the report below.
        const int row = id.hasEnd ? Asm_Find_Error_Id(id.text) : kvx::kErrorCount;
        if (row >= kvx::kErrorCount) {
            showLoadProblem(lineNumber, id.text);
            return;
        }
        ++lineNumber;
        cursor = id.next;

        // If the file ends right after an identifier, the cursor stands on the terminating zero:
        // tabbed is false and the report shows the next line number with an empty text.
        const bool tabbed = *cursor == '\t';
        CutLine msg = cutLine(cursor);
        // The order of the tests matters: msg.text + 1 is inside the line only if there is a tab
        // to skip. The comparison is with the built-in message and not with the text in force, so
        // a second block for the same row is measured against the same contract.
        if (!tabbed || !msg.hasEnd || !sameConversions(g_ErrorTable[row].message, msg.text + 1)) {
            showLoadProblem(lineNumber, msg.text);
            return;
        }
        // Skips the tab. When an identifier occurs twice, the later block wins.
        g_ErrorTable[row].replacement = msg.text + 1;
        // Drops the continuation of an earlier block for the same row, which would otherwise be
        // shown below a message it does not belong to.
        s_continuation[row] = nullptr;
        ++lineNumber;
        cursor = msg.next;

        // Continuation lines: the first is shown after the error, later ones are accepted.
        bool first = true;
        // The block ends at the first line without a leading tab. That line is not consumed here,
        // so the outer loop sees it as a blank line or as the next identifier.
        while (*cursor == '\t') {
            CutLine more = cutLine(cursor);
            // The row's message has already been stored at this point and stays in force, although
            // the load stops here.
            if (!more.hasEnd) {
                showLoadProblem(lineNumber, more.text);
                return;
            }
            // Stored without its tab. Its conversions are not compared with anything, unlike those
            // of the message, so the text must not be used as a format.
            if (first)
                s_continuation[row] = more.text + 1;
            first = false;
            ++lineNumber;
            cursor = more.next;
        }
    }
}

// Loads ERRINFO.MSG if the program's directory lookup finds one. The file is optional: when it is
// absent or cannot be mapped, the function returns without a report.
void Asm_Load_Errinfo()
{
    // loadErrinfoText releases as well, but the two early returns below do not get that far.
    // Releasing here makes the built-in messages come back when the file has disappeared since the
    // last load.
    kvx::releaseErrinfoView();
    const std::optional<std::string> path = Ide_Program_Subpath_If_Exists("ERRINFO.MSG");
    if (!path)
        return;
    std::uint32_t size = 0;
    char* view = Asm_Map_File_Copy(path->c_str(), &size);
    if (view == nullptr)
        return;
    // The size has to be passed along, because the mapped view carries no terminating zero of its
    // own.
    kvx::loadErrinfoText(view, size);
    // The view can go at once, since the table points into the copy made by loadErrinfoText and
    // not into the mapping.
    Asm_Unmap_File_Copy(view);
}
