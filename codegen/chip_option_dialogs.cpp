// Option dialogs of the database chips.
#include "codegen/chip_option_dialogs.h"

int Chip_Run_Chip_Option_Dialog(int /*templateId*/, int /*editable*/)
{
    // For now no dialog is shown: the answer is Cancel, which leaves every option unchanged.
    return 2;
}

int Chip_Run_Sim_Option_Dialog()
{
    // For now no dialog is shown: the answer is Cancel, which leaves every option unchanged.
    return 2;
}
