// The executor of each instruction form, one routine per executor id of the instruction rows.
#pragma once

namespace kvx::sim {

// Moves, exchanges, arithmetic and logic, compares, increments, rotates, swaps, CLR, DAA.
void execMovAM();
void execB0movAM();
void execMovMA();
void execB0movMA();
void execMovAI();
void execB0movRI();
void execXch();
void execB0xch();
void execAddAM();
void execAddAI();
void execAddMA();
void execB0add();
void execAdcAM();
void execAdcMA();
void execSubAM();
void execSubAI();
void execSubMA();
void execSbcAM();
void execSbcMA();
void execAndAM();
void execAndMA();
void execAndAI();
void execOrAM();
void execOrMA();
void execOrAI();
void execXorAM();
void execXorMA();
void execXorAI();
void execCmprsAI();
void execCmprsAM();
void execIncs();
void execDecs();
void execIncms();
void execDecms();
void execSwap();
void execSwapm();
void execRrc();
void execRrcm();
void execRlc();
void execRlcm();
void execClr();
void execDaa();

// Bit instructions.
void execBclr();
void execBset();
void execB0bclr();
void execB0bset();
void execBts0();
void execBts1();
void execB0bts0();
void execB0bts1();

// Jumps, calls, returns, MOVC, MUL, PUSH, POP, NOP, SMOV.
void execJmp();
void execCall();
void execSjmp();
void execScall();
void execRet();
void execReti();
void execRetlw();
void execMovc();
void execMul();
void execPush();
void execPop();
void execNop();
void execSmov();

}  // namespace kvx::sim
