// What the source editor uses of the simulator's threads: the event that ends a find-in-files
// search, created here for the whole run. (The source view's keys go to the pin stimulus,
// sim/pin_stimulus.h.)
#pragma once

#include "platform/threads.h"

// Set when the find-in-files worker has ended (manual reset; set while no search runs).
extern kvx::Event g_FindInFilesDone;
