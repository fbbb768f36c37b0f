// The pattern editor's two commands and the Run window's LCD entries behind their hooks.
#include "sim/lcd_commands.h"

#include <algorithm>
#include <utility>

#include "codegen/chip_params.h"
#include "services/paths.h"
#include "services/shell_services.h"
#include "sim/lcd_bitmap.h"

namespace {

// The document string of .LCD files in the file prompts.
constexpr int kLcdDocString = 354;

bool endsWithLcd(const std::string& path)
{
    return Ide_Path_Ext_In_List(path, {".LCD"}) != 0;
}

// The name a pattern is saved under: its own when that file exists, else the Save As prompt's
// (empty when cancelled).
std::string saveName(std::string path)
{
    // A name with '*' is still a wildcard such as "*.LCD", so it goes to the prompt like an empty
    // one.
    if (!path.empty() && path.find('*') == std::string::npos && Ide_File_Exists(path))
        return path;
    if (!Ide_Prompt_File_Name(kLcdDocString, path, 0))
        return {};
    return path;
}

void tellUnsaved(const std::string& path)
{
    Ide_Message_Box(path + " can't be written !!!", MB_ICONQUESTION);
}

int runEditor(LcdEditSession& session)
{
    // Without an installed editor the answer is IDCANCEL, so both commands return before they save
    // or change the current pattern.
    auto& run = kvx::lcdHooks().runEditor;
    return run ? run(session) : IDCANCEL;
}

}  // namespace

namespace kvx {

LcdHooks& lcdHooks()
{
    // Built on the first call, so a hook can be set from another file's static initialiser
    // whatever the initialisation order.
    static LcdHooks hooks;
    return hooks;
}

}  // namespace kvx

bool Lcd_Chip_Has_Lcd()
{
    return g_LcdSize != 0;
}

void Lcd_Toggle_Display()
{
    if (auto& fn = kvx::lcdHooks().toggleDisplay)
        fn();
}

void Lcd_Refresh_Display()
{
    if (auto& fn = kvx::lcdHooks().refreshDisplay)
        fn();
}

void Lcd_Reset_Display()
{
    // With no display hooked in, the reset still marks the pattern as not ready.
    if (auto& fn = kvx::lcdHooks().resetDisplay)
        fn();
    else
        g_LcdPatternReady = 0;
}

bool Sim_Is_Run_Dialog_Visible()
{
    auto& fn = kvx::lcdHooks().runWindowVisible;
    return fn ? fn() : false;
}

int Lcd_Display_Zoom()
{
    auto& fn = kvx::lcdHooks().lcdZoom;
    return fn ? fn() : 0;
}

void Lcd_Edit_Pane_File()
{
    std::string path = g_MainPath.empty() ? "*.LCD" : Ide_Path_Change_Ext(g_MainPath, ".LCD");
    LcdEditSession session;
    // The session edits a copy: a cancelled edit, a failed load or a failed save leaves g_LcdInfo
    // as it was.
    session.dots = g_LcdInfo;
    if (Ide_File_Dialog("Open / New .LCD file", "Open", "New", path,
                        "LCD File (*.lcd)|*.lcd||") == IDOK) {
        if (!Ide_File_Exists(path))
            return;
        if (!kvx::loadLcdDots(path, session.dots, kvx::LcdLoadReport::Report))
            return;
    } else {
        // A new pattern keeps the sizes of the last one and starts without dots.
        session.dots.RemoveAll();
        session.dots.setMaxCom(32);
        session.dots.SEG = 0;
        session.dots.COM = 0;
    }
    session.patternPath = path;
    session.work.load(session.dots);
    if (runEditor(session) != IDOK)
        return;
    session.work.store(session.dots);
    const std::string name = saveName(session.patternPath);
    if (name.empty())
        return;
    if (!kvx::saveLcdDots(name, session.dots)) {
        tellUnsaved(name);
        return;
    }
    // Reached only once the file is written, so the pattern in use and the saved one agree. The
    // two flags change with it: dots here, not a picture.
    g_LcdInfo = std::move(session.dots);
    g_LcdPatternIsPicture = 0;
    g_LcdPatternReady = 1;
}

void Lcd_Edit_Bitmap_File()
{
    std::string path;
    if (g_MainPath.empty()) {
        path = "*.BM?";
    } else {
        const std::string lcd = Ide_Path_Change_Ext(g_MainPath, ".LCD");
        const std::string bmp = Ide_Path_Change_Ext(g_MainPath, ".BMP");
        // With a main path of X.ASM this offers X.LCD if it exists, else X.BMP if that exists,
        // else the wildcard.
        path = Ide_File_Exists(lcd) ? lcd : Ide_File_Exists(bmp) ? bmp : "*.*";
    }
    if (Ide_File_Dialog("Open .LCD / BMP", nullptr, nullptr, path,
                        "Screen File (*.lcd)|*.lcd|Bitmap (*.bmp)|*.bmp||") != IDOK ||
        !Ide_File_Exists(path))
        return;
    LcdEditSession session;
    session.picture = true;
    session.patternPath = path;
    if (endsWithLcd(path)) {
        if (!kvx::loadLcdPicture(path, session.pictures, kvx::LcdLoadReport::Report))
            return;
        // Every cell of SEG 0-255 can take a picture while the pattern is edited.
        const std::size_t cells = std::max(kLcdMinPictureCells, session.pictures.cellCount());
        // Only ever grows the vector: 100 loaded cells become kLcdMinPictureCells, while a pattern
        // that already has more keeps them all.
        if (session.pictures.cells.size() < cells)
            session.pictures.cells.resize(cells);
    } else if (!kvx::importLcdBitmap(path, session.pictures)) {
        // The import has already shown its reason in a message box.
        return;
    }
    if (runEditor(session) != IDOK)
        return;
    // A picture imported from X.BMP is saved as X.LCD, so the bitmap is not overwritten; if X.LCD
    // does not exist yet, saveName asks for the name.
    const std::string name = saveName(Ide_Path_Change_Ext(path, ".LCD"));
    if (name.empty())
        return;
    if (!kvx::saveLcdPicture(name, session.pictures)) {
        tellUnsaved(name);
        return;
    }
    // The move comes first because the header below is copied from g_BmpInfo; session.pictures
    // must not be read after it.
    g_BmpInfo = std::move(session.pictures);
    g_LcdInfo.RemoveAll();
    // Copies only the LCD_HEADER part, so g_LcdInfo takes the picture's header without its cells,
    // and the next new dot pattern starts from those sizes.
    static_cast<LCD_HEADER&>(g_LcdInfo) = g_BmpInfo;
    g_LcdPatternIsPicture = 1;
    g_LcdPatternReady = 1;
}
