// Stand-ins for the simulator services the editor calls (see the header).
#include "sim/editor_keys.h"

kvx::Event g_FindInFilesDone(true, true);

int Sim_Queue_Key_Event(int /*key*/, int /*flags*/)
{
    return 0;
}
