// The code generator's windows installed behind its dialog entries.
#include "codegen/ui/install.h"

#include "codegen/ui/chip_option_dlg.h"
#include "codegen/ui/code_option_dlg.h"

namespace kvx {

void installCodegenDialogs()
{
    installCodeOptionWindow(runCodeOptionWindow);
    installChipOptionWindow(runChipOptionWindow);
}

}  // namespace kvx
