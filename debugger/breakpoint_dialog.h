// The Breakpoints dialog's rules, without widgets: the list rows, what each control shows and
// allows, and what a change of a control does to the breakpoint table. The dialog of
// debugger/ui/breakpoint_dlg.h shows a BreakpointDialogModel and hands every user action to it.
#pragma once

#include <string>
#include <vector>

namespace kvx {

// What the controls show.
struct BreakpointDialogView {
    std::vector<std::string> rows;   // "+S {main.asm} .12" or "... count 3"
    int selected = -1;               // the selected row, -1 none
    int type = 0;                    // the type box: 0 "Single Break", 1 "Count Trigger"
    bool enableChecked = false;
    bool enableEnabled = false;
    bool hardwareChecked = false;
    bool hardwareEnabled = false;
    bool countShown = false;
    std::string countText;
    bool removeEnabled = false;
    bool removeAllEnabled = false;
    bool showCodeEnabled = false;
};

class BreakpointDialogModel {
public:
    // Fills the list, selects row 0 and runs the selection rule (the dialog opening).
    void start();
    void select(int row);
    void setType(int type);
    void setEnabled(bool on);
    void setHardware(bool on);
    // Every change of the count edit; a text that is not a count of 2 to 256 puts the count back.
    void setCountText(const std::string& text);
    void remove();
    void removeAll();
    // Remembers the selected breakpoint's file and line; the dialog then ends with OK.
    bool showCode();

    const BreakpointDialogView& view() const { return view_; }
    // The table index of the selected row, -1 none.
    int selectedIndex() const;
    const std::string& codeFile() const { return codeFile_; }
    int codeLine() const { return codeLine_; }

    // The list row of a breakpoint entry.
    static std::string rowText(int index);

private:
    void fill();
    void selectionRule();
    void typeRule();
    void remark(int index);

    BreakpointDialogView view_;
    std::vector<int> rowIndex_;   // row -> table index
    std::string codeFile_;
    int codeLine_ = 0;
};

}  // namespace kvx
