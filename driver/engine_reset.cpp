// The one reset of every engine, subsystem by subsystem.
#include "driver/engine_reset.h"

#include "asm/arena.h"
#include "asm/build_directives.h"
#include "asm/conditionals.h"
#include "asm/debug_commands.h"
#include "asm/debug_scope.h"
#include "asm/diagnostics.h"
#include "asm/expr.h"
#include "asm/forward_refs.h"
#include "asm/input.h"
#include "asm/lexer.h"
#include "asm/listing.h"
#include "asm/macros.h"
#include "asm/message_list.h"
#include "asm/procedures.h"
#include "asm/symbols.h"
#include "codegen/chip_params.h"
#include "codegen/emit.h"
#include "codegen/encoders.h"
#include "codegen/final_passes.h"
#include "driver/build_driver.h"
#include "link/object_module.h"
#include "platform/paths.h"
#include "services/debugger_services.h"
#include "services/ice_services.h"
#include "services/shell_services.h"
#include "services/sim_services.h"

namespace kvx {

// Nothing is passed back, and the scope only decides how far down the sequence runs. A call
// without an argument takes Everything, so a build request has to pass KeepSession or it also
// loses the session.
void resetEngines(EngineReset scope)
{
    const bool keepSession = scope == EngineReset::KeepSession;
    // The program's data memory starts as in a new process.
    clearDataImage();
    // The assembler.
    resetDiagnostics();
    Asm_Reset_Message_List();
    resetListingState();
    resetInputState();
    resetLexer();
    resetMacroState();
    resetSymbolState();
    resetExprState();
    resetConditionals();
    resetForwardRefState();
    resetProcedurePass();
    resetDebugCommandPass();
    // The one reset that is told the scope, since it runs on both paths and must itself spare what
    // the session keeps.
    resetBuildDirectives(keepSession);
    resetDebugScope();
    // The code generator and the driver.
    resetChipParams();
    resetEncoderState();
    resetEmitState();
    resetFinalPasses();
    resetObjectModuleState();
    // Also closes a build log still open, in either scope.
    resetBuildDriver();
    // A reset added below this return is skipped for build requests; per-build state belongs above
    // it.
    if (keepSession)
        return;
    // The session.
    clearCurrentFolder();
    // Must stay behind the return: a build still needs the shell's main file, project and options.
    Ide_Reset_Shell_Globals();
    resetSimServices();
    resetDebuggerServices();
    resetIceServices();
}

}  // namespace kvx
