// The debugger windows' one target reader.
#include "debugger/ui/target_reader.h"

namespace kvx {

TargetReader& targetReader()
{
    static TargetReader reader;
    return reader;
}

}  // namespace kvx
