// Protected sources (".SCR"): the input is LIB.SCR, included by a source that is then built (the
// assembler's protected include), and opened as the editor opens a document; a protected one is
// then saved again under its key and read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/build_driver.h"
#include "editor/document.h"
#include "editor/markers.h"
#include "fuzz/harness.h"
#include "services/shell_services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kvxfuzz::resetEngines();
    kvx::resetEditorDocuments();
    kvx::resetLineMarkers();
    const std::string folder = kvxfuzz::freshWorkFolder();
    const std::string scr = kvxfuzz::writeFile(folder + "LIB.SCR", kvxfuzz::bytesOf(data, size));
    g_MainPath = kvxfuzz::writeFile(folder + "MAIN.ASM",
                                    " CHIP KVX8A01\r\n INCLUDE LIB.SCR\r\nAFTER EQU 1\r\n");
    Gen_Build(g_MainPath);
    kvxfuzz::showMessages("build");
    g_MainPath.clear();
    {
        CMEditDoc doc;
        // A protected document read must save under its key and read back as the same lines.
        // (A plain one is saved as it stands, whatever its first bytes look like.)
        if (doc.OnOpenDocument(scr) && doc.protectionKey != 0) {
            const std::string again = folder + "AGAIN.SCR";
            std::string text;
            for (EDIT_LINE* line : doc.lines)
                text += line->text + "\n";
            if (doc.OnSaveDocument(again)) {
                CMEditDoc reread;
                if (!reread.OnOpenDocument(again))
                    __builtin_trap();
                std::string back;
                for (EDIT_LINE* line : reread.lines)
                    back += line->text + "\n";
                if (back != text)
                    __builtin_trap();
            }
        }
    }
    kvx::resetEditorDocuments();
    kvx::resetLineMarkers();
    return 0;
}
