// The Breakpoints dialog's rules: the list, the selection and type rules with the state of the
// two check boxes, and the changes each control makes to the breakpoint table.
#include "debugger/breakpoint_dialog.h"

#include <cstdio>

#include "debugger/breakpoint_services.h"
#include "debugger/breakpoints.h"
#include "debugger/project_settings.h"
#include "ice/break_slots.h"
#include "platform/paths.h"

namespace kvx {

namespace {

// The file name of a path without its folder (either separator).
std::string fileNameOf(const std::string& path)
{
    // The last separator of either kind decides, so "src/lib\main.asm" gives "main.asm"; a path
    // without one comes back whole.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Line class of an entry's line: bit 0 one block, bit 1 has code.
int lineClassOf(int index)
{
    // The source index belongs to the position in the name list, not to the breakpoint entry,
    // hence the two steps. A file without a source index gets class 0.
    const int source = Dbg_Break_File_Source_Index(Dbg_Break_Name_Index(index));
    return source < 0 ? 0 : Ice_Line_Break_Class(source, Dbg_Break_Line(index));
}

// The state of the two check boxes for the selected breakpoint: 0 no code, 1 both free,
// 2 hardware forced, 3 software forced.
int boxState(int index)
{
    const bool count = Dbg_Break_Type(index) == 1;
    // Without a current build the line is not examined: only the question whether software breaks
    // are disabled picks the forced kind.
    if (!Dbg_Build_Current())
        return Ice_Sw_Breaks_Disabled() ? 2 : 3;
    const int cls = lineClassOf(index);
    const bool hasCode = (cls & 2) != 0;
    const bool allowed = (count ? Ice_Cond_Break_Allowed() : Ice_Sw_Breaks_Allowed()) != 0;
    const bool enabled = Dbg_Break_Enabled(index) != 0;
    const bool hardware = Dbg_Break_Hardware(index) != 0;
    // An enabled hardware break is answered before the free-slot questions, so full slots cannot
    // change its answer.
    if (enabled && hardware)
        return allowed && hasCode ? 1 : 2;
    if (cls == 0)
        return 0;
    const bool enabledSoftware = enabled && !hardware;
    // For a single break on a line of class 3 with a free slot and software breaks allowed, both
    // kinds are possible (1); class 1 has no code bit, so hardware is forced (2).
    if ((cls & 1) != 0 && (count ? Ice_Has_Free_Count_Slot() : Ice_Has_Free_Range_Slot())) {
        if (count && enabledSoftware)
            return 1;
        return allowed && hasCode ? 1 : 2;
    }
    if (count && enabledSoftware)
        return 3;
    // Hardware is ruled out by now: software is forced (3) where it is allowed and the line has
    // code, otherwise nothing can be placed (0).
    return allowed && hasCode ? 3 : 0;
}

}  // namespace

std::string BreakpointDialogModel::rowText(int index)
{
    // snprintf cuts a very long file name to the buffer and still ends the text.
    char text[400];
    const std::string name = fileNameOf(Dbg_Break_File(index));
    const char enabled = Dbg_Break_Enabled(index) ? '+' : '-';
    const char hardware = Dbg_Break_Hardware(index) ? 'H' : 'S';
    if (Dbg_Break_Type(index) == 1)
        std::snprintf(text, sizeof text, "%c%c {%s} .%d count %d", enabled, hardware, name.c_str(),
                      Dbg_Break_Line(index), Dbg_Breakpoint_Count(g_Breakpoints[index]));
    else
        std::snprintf(text, sizeof text, "%c%c {%s} .%d", enabled, hardware, name.c_str(),
                      Dbg_Break_Line(index));
    return text;
}

// Rows and table indexes differ because free entries have no row: with entries 0 and 3 in use, row
// 1 stands for entry 3.
int BreakpointDialogModel::selectedIndex() const
{
    const int row = view_.selected;
    return row >= 0 && row < static_cast<int>(rowIndex_.size())
               ? rowIndex_[static_cast<std::size_t>(row)]
               : -1;
}

void BreakpointDialogModel::start()
{
    view_ = BreakpointDialogView{};
    fill();
    view_.selected = view_.rows.empty() ? -1 : 0;
    selectionRule();
}

// Rebuilds the rows and rowIndex_ together, so that both stay the same length and in table order.
void BreakpointDialogModel::fill()
{
    view_.rows.clear();
    rowIndex_.clear();
    for (int i = 0; i < kBreakpointCount; ++i) {
        if (Dbg_Break_Line(i) == 0)
            continue;
        rowIndex_.push_back(i);
        view_.rows.push_back(rowText(i));
    }
    // A selection past the end moves to the last row; with no rows this gives 0 - 1 = -1, the
    // value for no selection.
    if (view_.selected >= static_cast<int>(view_.rows.size()))
        view_.selected = static_cast<int>(view_.rows.size()) - 1;
}

void BreakpointDialogModel::select(int row)
{
    view_.selected = row >= 0 && row < static_cast<int>(view_.rows.size()) ? row : -1;
    selectionRule();
}

void BreakpointDialogModel::selectionRule()
{
    const int i = selectedIndex();
    // The type is read from the table first, so typeRule finds no difference and a mere selection
    // never places the breakpoint again.
    view_.type = i < 0 ? 0 : Dbg_Break_Type(i);
    view_.removeEnabled = i >= 0;
    view_.showCodeEnabled = i >= 0;
    view_.removeAllEnabled = !view_.rows.empty();
    typeRule();
}

// Carries a changed type into the table, then lets boxState decide what the two check boxes allow.
// The forced states write the hardware flag back to the table, so even selecting a row can change
// its entry.
void BreakpointDialogModel::typeRule()
{
    const int i = selectedIndex();
    if (i < 0) {
        view_.countShown = false;
        view_.enableChecked = view_.enableEnabled = false;
        view_.hardwareChecked = view_.hardwareEnabled = false;
        return;
    }
    if (view_.type != Dbg_Break_Type(i)) {
        const bool replace = Dbg_Build_Current() && Dbg_Break_Enabled(i);
        // The old placement goes while the entry still has its old type, because
        // Dbg_Unplace_Breakpoint chooses what to free by type and hardware flag.
        if (replace)
            Dbg_Unplace_Breakpoint(i);
        Dbg_Set_Break_Type(i, view_.type);
        // A breakpoint that cannot be placed as its new type stays in the list, but disabled.
        if (replace && !Dbg_Place_Breakpoint(i))
            Dbg_Set_Break_Enabled(i, false);
    }
    view_.countShown = view_.type == 1;
    view_.countText = std::to_string(Dbg_Breakpoint_Count(g_Breakpoints[i]));
    switch (boxState(i)) {
    case 0:
        view_.enableEnabled = false;
        Dbg_Set_Break_Enabled(i, false);
        view_.hardwareEnabled = false;
        Dbg_Set_Break_Hardware(i, Ice_Sw_Breaks_Disabled() != 0);
        break;
    case 1:
        view_.enableEnabled = true;
        view_.hardwareEnabled = true;
        break;
    case 2:
        view_.enableEnabled = true;
        view_.hardwareEnabled = false;
        Dbg_Set_Break_Hardware(i, true);
        break;
    default:
        view_.enableEnabled = true;
        view_.hardwareEnabled = false;
        Dbg_Set_Break_Hardware(i, false);
        break;
    }
    // Read back from the table, since the placement and the switch above may have changed both
    // flags.
    view_.enableChecked = Dbg_Break_Enabled(i) != 0;
    view_.hardwareChecked = Dbg_Break_Hardware(i) != 0;
    fill();
}

void BreakpointDialogModel::setType(int type)
{
    view_.type = type == 1 ? 1 : 0;
    typeRule();
}

void BreakpointDialogModel::remark(int index)
{
    Dbg_Mark_Breakpoint_Lines(index);
}

void BreakpointDialogModel::setEnabled(bool on)
{
    const int i = selectedIndex();
    if (i < 0 || !view_.enableEnabled)
        return;
    // Without a current build only the flag changes; nothing is placed or cleared on the target.
    if (!Dbg_Build_Current()) {
        Dbg_Set_Break_Enabled(i, on);
    } else if (!on && Dbg_Break_Enabled(i)) {
        Dbg_Set_Break_Enabled(i, false);
        Dbg_Unplace_Breakpoint(i);
    } else if (on && !Dbg_Break_Enabled(i)) {
        Dbg_Set_Break_Enabled(i, true);
        // A refused placement takes the flag back, and the check box then shows the table's state
        // instead of the user's click.
        if (!Dbg_Place_Breakpoint(i))
            Dbg_Set_Break_Enabled(i, false);
    }
    view_.enableChecked = Dbg_Break_Enabled(i) != 0;
    remark(i);
    fill();
}

void BreakpointDialogModel::setHardware(bool on)
{
    const int i = selectedIndex();
    if (i < 0 || !view_.hardwareEnabled)
        return;
    const bool enabled = Dbg_Break_Enabled(i) != 0;
    if (Dbg_Build_Current() && enabled) {
        // Cleared under the old kind first: after the flag has changed, Dbg_Unplace_Breakpoint
        // would free the wrong resource.
        Dbg_Unplace_Breakpoint(i);
        Dbg_Set_Break_Hardware(i, on);
        if (!Dbg_Place_Breakpoint(i))
            Dbg_Set_Break_Enabled(i, false);
    } else {
        Dbg_Set_Break_Hardware(i, on);
    }
    // Dbg_Place_Breakpoint may turn the flag to the other kind, so the boxes take the result and
    // not the requested value.
    view_.hardwareChecked = Dbg_Break_Hardware(i) != 0;
    view_.enableChecked = Dbg_Break_Enabled(i) != 0;
    // This is the state from before the change, so the lines are marked again even if the failed
    // placement has just disabled the breakpoint.
    if (enabled)
        remark(i);
    fill();
}

void BreakpointDialogModel::setCountText(const std::string& text)
{
    const int i = selectedIndex();
    if (i < 0)
        return;
    int count = 0;
    const int current = Dbg_Breakpoint_Count(g_Breakpoints[i]);
    // The bounds are those of Dbg_Set_Break_Count, which ignores other values: "257" and "0" bring
    // the stored count back, "256" passes.
    if (!Dbg_Parse_Int(text.c_str(), &count, 0) || count < 2 || count > 256) {
        // Not a count (yet): the box keeps what is being typed, so that "17" can be typed
        // through its "1", and the breakpoint keeps its count. An empty box or one that
        // could never become a count shows the stored count again.
        const bool growing = !text.empty() && text.size() < 3 &&
                             text.find_first_not_of("0123456789") == std::string::npos &&
                             text[0] != '0';
        view_.countText = growing ? text : std::to_string(current);
        return;
    }
    view_.countText = text;
    if (count == current)
        return;
    Dbg_Set_Break_Count(i, count);
    if (Dbg_Build_Current() && Dbg_Break_Enabled(i)) {
        // A running count needs the new value at once: the hardware counter is loaded with it, a
        // software count has its trigger row started again.
        if (Dbg_Break_Hardware(i))
            Ice_Load_Break_Counter(count);
        else
            Dbg_Restart_Break_Row(i);
    }
    fill();
}

void BreakpointDialogModel::remove()
{
    const int i = selectedIndex();
    if (i < 0)
        return;
    // Must come before the entry is freed, because unplacing ignores an entry whose line is 0.
    if (Dbg_Build_Current())
        Dbg_Unplace_Breakpoint(i);
    Dbg_Free_Breakpoint(i);
    // Only the last row moves the selection up, as row 2 of three becomes row 1 and a sole row 0
    // becomes -1; elsewhere the next breakpoint slides into the same row number.
    if (view_.selected == static_cast<int>(view_.rows.size()) - 1)
        --view_.selected;
    // The freed entry keeps its name: the lines of its file are marked again without it.
    remark(i);
    fill();
    selectionRule();
}

void BreakpointDialogModel::removeAll()
{
    Dbg_Remove_All_Breakpoints();
    fill();
    view_.selected = view_.rows.empty() ? -1 : view_.selected;
    selectionRule();
}

bool BreakpointDialogModel::showCode()
{
    const int i = selectedIndex();
    if (i < 0)
        return false;
    // File and line are copied, so they outlast later changes to the table.
    codeFile_ = Dbg_Break_File(i);
    codeLine_ = Dbg_Break_Line(i);
    return true;
}

}  // namespace kvx
