// Call-tree and stack report: the walk of the finished program from its reset and interrupt
// addresses.
#pragma once

#include <cstdint>

// [WARNING] CALL_CHECK of the settings: 0 "Enable", 1 "Disable" (the default), 2 "Once". Only 0
// lets the build write the call-tree report.
extern int g_CallCheck;

// Follows the assembled code from address 0 and from the interrupt vector at 8: reports code
// never used or shared by both, jumps into empty ROM, code running off its end and the first
// recursion; hands the calls between procedures to the variable allocation; prints the
// interrupt routine's cycle estimate and the deepest call chains against the hardware stack.
void Gen_Call_Tree_Report();

namespace kvx {

// The root slot of the call tree left in the node table by the last report (its children are
// the main program and, when address 8 holds code, the interrupt routine); 0 before the first
// report. The slot means nothing after the next pass reset, which empties the node table.
std::uint16_t callTreeRoot();

}  // namespace kvx
