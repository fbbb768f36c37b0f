// The Run window record's words kept by the run loops.
#include "sim/run_record.h"

#include "sim/pin_stimulus.h"

// Read by the source view's key messages on the user-interface thread: outside the chip record.
std::atomic<std::uint32_t> g_SimRunCounter{0};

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
