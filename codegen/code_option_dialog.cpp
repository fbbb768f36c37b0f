// Code-option dialog.
#include "codegen/code_option_dialog.h"

int Chip_Run_Code_Option_Dialog(int /*editable*/)
{
    // Without a window system the dialog closes at once with OK, leaving every value unchanged.
    return 1;
}
