// The simulator's event of Find in Files (see the header).
#include "sim/editor_keys.h"

kvx::Event g_FindInFilesDone(true, true);
