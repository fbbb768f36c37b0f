// The program's command table (menu text, accelerators, status-bar prompt and tip, toolbar
// icon), its menus and its four toolbars. The main frame turns the rows into QActions.
#pragma once

#include <span>
#include <string_view>

namespace kvx {

// One command id with everything the resources say about it.
struct CommandRow {
    int id;
    const char* menuText;   // menu caption with its '&' mnemonic; null: no menu item of its own
    const char* accel;      // key sequences separated by "; " (portable form), null: none
    const char* prompt;     // string-table entry "prompt\ntip"; null when the id has none
    const char* icon;       // toolbar icon resource path, null for none
};

// Every command id of the program, one row each (ids unique).
std::span<const CommandRow> commandTable();
// The row of an id; null when the table has none.
const CommandRow* findCommand(int id);

// A menu item: depth 0 is a menu of the bar, deeper items belong to the last menu or submenu
// one level up. Id 0 with a text is a submenu, id 0 without one a separator. Rows with an id
// show the command's own caption unless the row gives one.
enum class MenuSlot {
    Plain,
    RecentFiles,      // the recent-files list fills this place
    RecentProjects,   // the recent-projects list fills this place
    WindowList,       // the open child windows are listed here, then "Windows .."
};
struct MenuRow {
    int depth;
    int id;
    const char* text;
    MenuSlot slot = MenuSlot::Plain;
};

// The main menu bar, in its order.
std::span<const MenuRow> mainMenu();
// The menu bar while the output window is the active child window.
std::span<const MenuRow> outputMenu();

// A toolbar: window text, control id, resource id and its buttons (0 = separator).
struct ToolbarRow {
    const char* title;
    int controlId;
    int resourceId;
    std::span<const int> buttons;
};
// The four toolbars, left to right.
std::span<const ToolbarRow> toolbars();

// The status-bar prompt (before the line break) and the tip (after it) of a row; empty when
// the row has none.
std::string_view promptText(const CommandRow& row);
std::string_view tipText(const CommandRow& row);

}  // namespace kvx
