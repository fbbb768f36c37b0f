// Code-option dialog: the option rows of a described chip, reviewed and changed by the user after
// the code-option rules ran. The rows, their values and the tips are kept here; the window that
// shows them is installed by the front end (batch mode and tests run without one).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "codegen/code_options.h"

// Dialog templates by the number of rows they hold: 8 (2 columns of 4), 16 (4 of 4), 24 (4 of 6).
inline constexpr int kCodeOptionTemplate8 = 1500;
inline constexpr int kCodeOptionTemplate16 = 1502;
inline constexpr int kCodeOptionTemplate24 = 1507;
inline constexpr int kCodeOptionDialogRows = 24;
inline constexpr std::uint8_t kEmptyOptionRow = 255;

// Per row of the grid: 64 + i for virtual option i, n for the field that starts at bit n, 255
// for an empty row.
extern std::uint8_t g_OptionDialogRows[kCodeOptionDialogRows];

// Runs the dialog (editable: the values may be changed); returns its end code (1 OK, 2 Cancel).
// Cancel restores the code-option value the dialog started with.
int Chip_Run_Code_Option_Dialog(int editable);

// The value position of the k-th non-empty value name of a list (k from 0); k = -1 gives the
// last value position.
int Chip_Value_From_Selection(const CODE_OPTION_FIELD& list, int k);
// The item of a value: the number of non-empty names before position v; an empty name at v
// gives the item before it (or 0); a v beyond the list gives the count of all items.
int Chip_Selection_From_Value(const CODE_OPTION_FIELD& list, int v);

namespace kvx {

// One row of the grid as the window shows it.
struct CodeOptionRow {
    bool used = false;      // the row stands for an option (else its controls are hidden)
    bool shown = false;     // the rules do not hide it
    bool enabled = false;   // its value list may be changed
    std::string label;      // entry 0 of the shown list
    std::vector<std::string> items;   // the non-empty value names, in list order
    int selection = -1;     // the item of the current value; -1 none
};
using CodeOptionRows = std::array<CodeOptionRow, kCodeOptionDialogRows>;

// Rows the chip's options need (virtual options and listed fields not declared hidden), and the
// template for them. At most 24 rows are shown; further options keep their values.
int codeOptionRowCount();
int codeOptionTemplate(int rows);
int codeOptionTemplateRows(int templateId);

// The window's steps: the rows filled from the options and the rules' hidden masks (the row map
// rebuilt), their selections and enabling set from the current values, and the values taken
// back from the selections (the whole code-option value rebuilt from the rows).
void fillCodeOptionRows(CodeOptionRows& rows, int templateId);
void selectCodeOptionValues(CodeOptionRows& rows, bool editable);
void collectCodeOptionValues(const CodeOptionRows& rows);
// After a value changed: collect, run the rules, fill and select again.
void codeOptionValueChanged(CodeOptionRows& rows, int templateId, bool editable);

// The help text of a row for the tip: of its label (label set) or of the selected value; empty
// when the option has none. noSelection is set when a value list without selection was asked
// (the tip then stays as it is).
std::string codeOptionTip(const CodeOptionRows& rows, int row, bool label, bool* noSelection);

// The modal window on the rows: returns its end code (1 OK, 2 Cancel) and leaves the values of
// OK behind (collected and the rules run). Installed by the front end.
using CodeOptionWindow = int (*)(int templateId, int editable);
void installCodeOptionWindow(CodeOptionWindow window);

}  // namespace kvx
