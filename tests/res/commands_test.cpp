// The command table: what the menus, toolbars and the main frame rely on.
#include <gtest/gtest.h>

#include <QKeySequence>
#include <QList>

#include <set>
#include <string>

#include "res/command_ids.h"
#include "res/commands.h"

namespace {

using namespace kvx;

// Holds the command table against its users: each id has one row, plain menu items find a caption,
// toolbar buttons find an icon, and no key is bound twice. Menus and toolbars carry only ids, so
// findCommand() is the link from them to the row with the texts.
TEST(CommandTable, IdsAreUniqueAndEveryMenuAndToolbarIdHasARow)
{
    std::set<int> ids;
    for (const CommandRow& row : commandTable())
        EXPECT_TRUE(ids.insert(row.id).second) << "twice: " << row.id;
    // Rows with id 0 or a slot other than Plain are passed over, as they need no command row.
    for (const auto& menu : {mainMenu(), outputMenu()})
        for (const MenuRow& row : menu)
            if (row.id != 0 && row.slot == MenuSlot::Plain) {
                const CommandRow* command = findCommand(row.id);
                ASSERT_NE(command, nullptr) << row.id;
                EXPECT_NE(command->menuText, nullptr) << "menu item without a caption: " << row.id;
            }
    for (const ToolbarRow& bar : toolbars())
        for (int id : bar.buttons)
            if (id != 0) {
                const CommandRow* command = findCommand(id);
                ASSERT_NE(command, nullptr) << id;
                EXPECT_NE(command->icon, nullptr) << "button without an icon: " << id;
            }
}

TEST(CommandTable, KeysParseAndNoKeyIsBoundTwice)
{
    std::set<std::string> keys;
    for (const CommandRow& row : commandTable()) {
        if (!row.accel)
            continue;
        // One accel text may list several keys, and each is checked on its own.
        const QList<QKeySequence> sequences = QKeySequence::listFromString(row.accel);
        EXPECT_FALSE(sequences.isEmpty()) << row.accel;
        for (const QKeySequence& s : sequences) {
            EXPECT_FALSE(s.isEmpty()) << row.accel;
            // Comparing Qt's normalized text makes two spellings of one key collide.
            EXPECT_TRUE(keys.insert(s.toString().toStdString()).second) << row.accel;
        }
    }
}

TEST(CommandTable, PromptAndTipSplitAtTheLineBreak)
{
    const CommandRow* assembly = findCommand(cmd::kAssembly);
    ASSERT_NE(assembly, nullptr);
    EXPECT_EQ(promptText(*assembly), "Assembly and generate .BIN");
    EXPECT_EQ(tipText(*assembly), "Assembly");
    const CommandRow* quiet = findCommand(cmd::kOptimizationYes);
    ASSERT_NE(quiet, nullptr);
    // A row without a prompt yields an empty text.
    EXPECT_EQ(promptText(*quiet), "");
    // An id without a row gives null, so callers must test the result.
    EXPECT_EQ(findCommand(1), nullptr);
}

}  // namespace
