// The Run window record's words kept by the run loops.
#include "sim/run_record.h"

std::uint32_t g_SimCycles = 0;
std::uint32_t g_SimRunCounter = 0;
int g_SimRunStatus = 0;

namespace kvx {

void resetRunRecord()
{
    g_SimCycles = 0;
    g_SimRunCounter = 0;
    g_SimRunStatus = 0;
}

}  // namespace kvx
