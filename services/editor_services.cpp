// The editor services as installable hooks: the editor installs its implementations, batch mode
// and tests keep the empty defaults or install recorders.
#include "services/editor_services.h"

namespace {

kvx::EditServiceHooks g_EditHooks;

}  // namespace

void Edit_Reset_Build_Marks(int empty)
{
    if (g_EditHooks.resetBuildMarks != nullptr) {
        g_EditHooks.resetBuildMarks(empty);
    }
}

void Edit_Put_Text_At_Line(EDIT_VIEW view, int line, const char* text, int mode)
{
    if (g_EditHooks.putTextAtLine != nullptr) {
        g_EditHooks.putTextAtLine(view, line, text, mode);
    }
}

void Edit_Mark_Breakpoint_Lines(const char* path)
{
    if (g_EditHooks.markBreakpointLines != nullptr) {
        g_EditHooks.markBreakpointLines(path);
    }
}

void Edit_Store_All_Breakpoint_Lines()
{
    if (g_EditHooks.storeBreakpointLines != nullptr) {
        g_EditHooks.storeBreakpointLines();
    }
}

namespace kvx {

void editAddBuildMark(const char* file, int line)
{
    if (g_EditHooks.addBuildMark != nullptr) {
        g_EditHooks.addBuildMark(file, line);
    }
}

bool editSaveDocument(EDIT_VIEW view)
{
    return g_EditHooks.saveDocument != nullptr && g_EditHooks.saveDocument(view);
}

void installEditServices(const EditServiceHooks& hooks)
{
    g_EditHooks = hooks;
}

}  // namespace kvx
