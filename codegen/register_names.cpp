// System register and bit names of the database chips.
#include "codegen/register_names.h"

void Chip_Build_Register_Names()
{
    // For now no register-name table is built: database chips name no registers yet.
}

void Chip_Enable_Register_Names()
{
    // For now nothing is entered: without the table there are no names to enable.
}
