// Set-up for the tests that run whole builds as the command line does, against the chip
// database and data files beside the test programs.
#pragma once

#include <gtest/gtest.h>

#include "asm/arena.h"
#include "asm/diagnostics.h"
#include "asm/message_list.h"
#include "codegen/chip_params.h"
#include "driver/build_driver.h"
#include "driver/engine_reset.h"
#include "driver/command_line.h"
#include "ide/command_line.h"
#include "ide/settings.h"
#include "platform/paths.h"
#include "services/paths.h"
#include "services/shell_services.h"

namespace kvxtest {

// Once per suite (wrap in ASSERT_NO_FATAL_FAILURE): the program folder is the test programs'
// folder, and the engines start from it through the program's settings load.
inline void startEnginesBesideTests()
{
    Asm_Create_Arena();
    kvx::setProgramFolder(KVX_BIN_DIR "/");
    Ide_Reset_Paths();
    ASSERT_EQ(Ide_Load_Settings(), 1);
}

// Before each build: every engine reset, run as the command line runs a build, with no chip
// dialogs.
inline void resetForCommandLineBuild()
{
    kvx::resetEngines();
    g_CommandLineBuild = 1;
    g_InteractiveChipSelect = 0;
}

}  // namespace kvxtest
