// Call-tree and stack report.
#include "codegen/call_tree.h"

int g_CallCheck = 1;

void Gen_Call_Tree_Report()
{
    // Reports nothing for now: the walk of the program comes with the call-tree report itself.
}
