// Code-option dialog: rows, values and tips of the options, and the run of the installed window.
#include "codegen/code_option_dialog.h"

#include "codegen/option_rules.h"

// Turns the code options into dialog rows and turns the user's picks back into option values.
// g_OptionDialogRows ties the steps together: fillCodeOptionRows records which option each row
// shows, and the select, collect and tip functions look options up through it, so filling has to
// come first. Numbers below 64 are bit positions in g_CodeOptionWords; 64 and up index
// g_VirtualValues. When a value changes, the rows are collected, the option rules run, and the
// rows are rebuilt from the result.
std::uint8_t g_OptionDialogRows[kCodeOptionDialogRows];

namespace {

// Null until installCodeOptionWindow is called; installing null goes back to running without a
// window.
kvx::CodeOptionWindow g_Window = nullptr;

bool fieldHasRow(int n)
{
    return !g_CodeOptionFields[n].empty() && ((g_OptionHiddenFields >> n) & 1) == 0;
}

const CODE_OPTION_FIELD* rowList(int option)
{
    return option >= 64 ? Chip_Shown_Virtual_Names(option - 64) : Chip_Shown_Field_Names(option);
}

int currentValue(int option, const CODE_OPTION_FIELD& list)
{
    if (option >= 64)
        return g_VirtualValues[option - 64];
    // Entry 0 of the list is the label, so size - 2 is the highest value. It works as a mask when
    // the number of values is a power of two: 4 values give a size of 5 and mask 3.
    const int mask = static_cast<int>(list.size()) - 2;
    return static_cast<int>((g_CodeOptionWords >> option) & static_cast<std::uint64_t>(mask));
}

bool fixed(int option)
{
    if (option >= 64)
        return ((g_RuleFixedVirtual >> (option - 64)) & 1) != 0;
    return ((g_RuleFixedBits >> option) & 1) != 0;
}

void fillRow(kvx::CodeOptionRow& row, const CODE_OPTION_FIELD& list, bool shown)
{
    row.used = true;
    row.shown = shown;
    row.label = list.empty() ? std::string() : list[0];
    row.items.clear();
    // Values with an empty name get no item, so an item's index can be lower than its value.
    for (std::size_t i = 1; i < list.size(); ++i)
        if (!list[i].empty())
            row.items.push_back(list[i]);
}

}  // namespace

// Counts only named values. With the list {label, A, empty, C}, item 1 is value 2. No selection,
// or an item past the end, gives the highest value.
int Chip_Value_From_Selection(const CODE_OPTION_FIELD& list, int k)
{
    const int values = static_cast<int>(list.size()) - 1;
    if (k < 0)
        return values - 1;
    int seen = 0;
    for (int v = 0; v < values; ++v) {
        if (list[static_cast<std::size_t>(v) + 1].empty())
            continue;
        if (seen++ == k)
            return v;
    }
    return values - 1;
}

// Inverse of Chip_Value_From_Selection. With {label, A, empty, C}, value 2 gives item 1, while
// unnamed value 1 falls back to the named item before it, 0. A value past the list gives the item
// count, which selectCodeOptionValues turns into -1.
int Chip_Selection_From_Value(const CODE_OPTION_FIELD& list, int v)
{
    const int values = static_cast<int>(list.size()) - 1;
    int before = 0;
    for (int i = 0; i < v && i < values; ++i)
        if (!list[static_cast<std::size_t>(i) + 1].empty())
            ++before;
    if (v >= values)
        return before;
    if (list[static_cast<std::size_t>(v) + 1].empty())
        return before > 0 ? before - 1 : 0;
    return before;
}

int Chip_Run_Code_Option_Dialog(int editable)
{
    const int templateId = kvx::codeOptionTemplate(kvx::codeOptionRowCount());
    const std::uint64_t saved = g_CodeOptionWords;
    // Without a window the dialog closes at once with OK, leaving every value as it is.
    const int endCode = g_Window != nullptr ? g_Window(templateId, editable) : 1;
    if (endCode == 2)
        g_CodeOptionWords = saved;
    return endCode;
}

namespace kvx {

// Rows hidden by a rule are counted too, because fillCodeOptionRows keeps a slot for them.
int codeOptionRowCount()
{
    int rows = g_VirtualOptionCount;
    for (int n = 0; n < kOptionFieldSlots; ++n)
        if (fieldHasRow(n))
            ++rows;
    return rows;
}

int codeOptionTemplate(int rows)
{
    if (rows <= 8)
        return kCodeOptionTemplate8;
    return rows <= 16 ? kCodeOptionTemplate16 : kCodeOptionTemplate24;
}

int codeOptionTemplateRows(int templateId)
{
    if (templateId == kCodeOptionTemplate8)
        return 8;
    return templateId == kCodeOptionTemplate16 ? 16 : kCodeOptionDialogRows;
}

void fillCodeOptionRows(CodeOptionRows& rows, int templateId)
{
    rows = CodeOptionRows{};
    int row = 0;
    for (int i = 0; i < g_VirtualOptionCount && row < kCodeOptionDialogRows; ++i, ++row) {
        g_OptionDialogRows[row] = static_cast<std::uint8_t>(64 + i);
        // A rule only clears the shown flag; the row keeps its slot and its value is still
        // collected.
        fillRow(rows[static_cast<std::size_t>(row)], *Chip_Shown_Virtual_Names(i),
                ((g_RuleHiddenVirtual >> i) & 1) == 0);
    }
    for (int n = 0; n < kOptionFieldSlots && row < kCodeOptionDialogRows; ++n) {
        if (!fieldHasRow(n))
            continue;
        g_OptionDialogRows[row] = static_cast<std::uint8_t>(n);
        fillRow(rows[static_cast<std::size_t>(row)], *Chip_Shown_Field_Names(n),
                ((g_RuleHiddenBits >> n) & 1) == 0);
        ++row;
    }
    (void)templateId;
    // Marks the leftover slots so that option numbers from an earlier fill are not read again.
    for (; row < kCodeOptionDialogRows; ++row)
        g_OptionDialogRows[row] = kEmptyOptionRow;
}

void selectCodeOptionValues(CodeOptionRows& rows, bool editable)
{
    for (int r = 0; r < kCodeOptionDialogRows; ++r) {
        CodeOptionRow& row = rows[static_cast<std::size_t>(r)];
        const int option = g_OptionDialogRows[r];
        if (!row.used || option == kEmptyOptionRow)
            continue;
        const CODE_OPTION_FIELD& list = *rowList(option);
        const int item = Chip_Selection_From_Value(list, currentValue(option, list));
        row.selection = item < static_cast<int>(row.items.size()) ? item : -1;
        row.enabled = editable && !fixed(option);
    }
}

void collectCodeOptionValues(const CodeOptionRows& rows)
{
    // Rebuilt from zero, so bits that belong to no row end up 0.
    g_CodeOptionWords = 0;
    for (int r = 0; r < kCodeOptionDialogRows; ++r) {
        const int option = g_OptionDialogRows[r];
        if (!rows[static_cast<std::size_t>(r)].used || option == kEmptyOptionRow)
            continue;
        const int value = Chip_Value_From_Selection(*rowList(option),
                                                    rows[static_cast<std::size_t>(r)].selection);
        if (option >= 64)
            g_VirtualValues[option - 64] = static_cast<std::uint8_t>(value);
        else
            g_CodeOptionWords |= Chip_Shift_Option_Value(static_cast<std::uint64_t>(value), option);
    }
}

// Collecting comes first because refilling wipes the selections. The rules run before the refill,
// which reads their hidden flags, and before the selection step, which reads their fixed flags.
void codeOptionValueChanged(CodeOptionRows& rows, int templateId, bool editable)
{
    collectCodeOptionValues(rows);
    Chip_Run_Option_Rules();
    fillCodeOptionRows(rows, templateId);
    selectCodeOptionValues(rows, editable);
}

std::string codeOptionTip(const CodeOptionRows& rows, int row, bool label, bool* noSelection)
{
    if (noSelection != nullptr)
        *noSelection = false;
    if (row < 0 || row >= kCodeOptionDialogRows)
        return {};
    const int option = g_OptionDialogRows[row];
    if (option == kEmptyOptionRow || g_OptionHelp[option] == kNoOptionList)
        return {};
    std::size_t entry = 0;
    if (!label) {
        const int selection = rows[static_cast<std::size_t>(row)].selection;
        if (selection < 0) {
            if (noSelection != nullptr)
                *noSelection = true;
            return {};
        }
        // Help entry 0 describes the label and entry v + 1 describes value v, so the item is
        // converted to its value first.
        entry = static_cast<std::size_t>(Chip_Value_From_Selection(*rowList(option), selection)) + 1;
    }
    const CODE_OPTION_FIELD* help = Chip_Option_List(80 + g_OptionHelp[option]);
    if (help == nullptr || entry >= help->size())
        return {};
    return (*help)[entry];
}

void installCodeOptionWindow(CodeOptionWindow window)
{
    g_Window = window;
}

}  // namespace kvx
