// The one reset of every engine, subsystem by subsystem.
#include "driver/engine_reset.h"

#include "asm/build_directives.h"
#include "asm/debug_scope.h"
#include "asm/diagnostics.h"
#include "asm/input.h"
#include "asm/listing.h"
#include "asm/message_list.h"
#include "codegen/chip_params.h"
#include "driver/build_driver.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"
#include "services/shell_services.h"
#include "services/sim_services.h"

namespace kvx {

void resetEngines()
{
    resetDiagnostics();
    Asm_Reset_Message_List();
    resetListingState();
    resetInputState();
    clearCurrentFolder();
    resetBuildDirectives();
    resetDebugScope();
    resetChipParams();
    resetBuildDriver();
    Ide_Reset_Shell_Globals();
    resetSimServices();
    resetDebuggerServices();
    resetIceServices();
}

}  // namespace kvx
