// Find and replace without widgets: the search engine over a view's editing state, the kept
// options and the remembered search histories of KVXASM.IN2.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>

#include "editor/edit_engine.h"

// Search flags.
enum : std::uint32_t {
    kFindOk = 0x1,
    kFindMarkAll = 0x2,
    kFindWholeWord = 0x4,
    kFindMatchCase = 0x8,
    kFindDown = 0x10,
    kFindFromDialog = 0x20,
    kFindSubfolders = 0x40,
    kFindReplaceDialog = 0x80,
    kFindReplace = 0x100,
    kFindReplaceAll = 0x200,
    kFindNew = 0x400,
    kFindPage2 = 0x800,
};

// A remembered list of texts for one combo box.
struct SEARCH_HISTORY {
    SEARCH_HISTORY(const char* section, int maximum);
    int maximum;
    std::list<std::string> entries;   // most recent first
    std::string section;
    void Add(const std::string& text);
};

extern SEARCH_HISTORY g_FindHistory;      // "EDIT_FIND", 20
extern SEARCH_HISTORY g_ReplaceHistory;   // "EDIT_REPLACE", 20
extern SEARCH_HISTORY g_FolderHistory;    // "EDIT_FOLDER", 10
extern SEARCH_HISTORY g_TypeHistory;      // "EDIT_TYPE", 10
extern SEARCH_HISTORY g_AddFolderHistory; // "ADD_FOLDER", 10

void Edit_Read_Search_Histories(const std::string& settingsPath);
void Edit_Write_Search_Histories(const std::string& settingsPath);

// Options kept for the run.
extern int g_FindMatchCase;
extern int g_FindWholeWord;
extern int g_FindDown;

namespace kvx {

// True when the find text matches the line's bytes at pos (ASCII letters folded unless
// match case; with whole word the match is not followed by a word character).
bool findMatchAt(std::string_view line, std::size_t pos, std::string_view text,
                 std::uint32_t flags);
// The first match at or after from (forward) or the last ending at or before limit (backward),
// positions inside a word skipped with whole word; npos for none.
std::size_t findInLine(std::string_view line, std::string_view text, std::uint32_t flags,
                       std::size_t from, std::size_t limit, bool forward);

// The search state of one view.
struct FindState {
    std::string findText;
    std::string replaceText;
    std::uint32_t flags = 0;
    int startByte = -1;   // -1: unlimited
    int startLine = 0;
    bool wrapped = false;
};

// One engine request. Messages go to message (text, style). Returns whether the request
// succeeded (found, or replaced something).
bool runFindRequest(EditEngine& en, FindState& st, std::uint32_t flags, const std::string& find,
                    const std::string& replace,
                    const std::function<void(const std::string&)>& message);
// Bookmarks every line that contains the text.
int markAllLines(EditEngine& en, const std::string& text, std::uint32_t flags);
// The text a dialog starts with: a one-line selection, else the word at the caret.
std::string initialFindText(EditEngine& en);

}  // namespace kvx
