// The Run window record's words kept by the run loops.
#include "sim/run_record.h"

#include "sim/pin_stimulus.h"

std::uint32_t g_SimCycles = 0;
std::atomic<std::uint32_t> g_SimRunCounter{0};
int g_SimRunStatus = 0;

void Sim_Load_Project_Extras(const std::string& mainPath)
{
    Sim_Load_Pin_File(mainPath);
}

namespace kvx {

void resetRunRecord()
{
    g_SimCycles = 0;
    g_SimRunCounter = 0;
    g_SimRunStatus = 0;
}

}  // namespace kvx
