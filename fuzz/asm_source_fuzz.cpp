// Assembly sources with their include files: one whole command-line build of MAIN.ASM with the
// include files beside it (harness.h: "@@@ NAME" lines start the next file), writing the image,
// the listing and the error log as the program does.
#include <cstddef>
#include <cstdint>

#include "codegen/build_state.h"
#include "driver/build_driver.h"
#include "fuzz/harness.h"
#include "services/shell_services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvxfuzz::resetEngines();
    const std::string folder = kvxfuzz::freshWorkFolder();
    for (const kvxfuzz::Part& part :
         kvxfuzz::splitInput(kvxfuzz::bytesOf(data, size), "MAIN.ASM", ".INC"))
        kvxfuzz::writeFile(folder + part.name, part.bytes);
    g_MainPath = folder + "MAIN.ASM";
    Gen_Build(g_MainPath);
    kvxfuzz::showMessages("build");
    g_MainPath.clear();
    return 0;
}
