// What the source editor uses of the simulator's threads: the pin stimulus's key hook and the
// event that ends a find-in-files search. Until the simulator's engine threads are built the key
// hook is a stand-in that takes no key, and the event is created here for the whole run.
#pragma once

#include "platform/threads.h"

// Offers a key press or release in a source view to the pin stimulus while the simulator runs;
// non-zero when it took the key.
int Sim_Queue_Key_Event(int key, int flags);

// Set when the find-in-files worker has ended (manual reset; set while no search runs).
extern kvx::Event g_FindInFilesDone;
