// The build message list and the shell's counts over it.
#include "asm/message_list.h"

// Keeps the messages of a build in a bounded list and steps a navigator through its warnings and
// errors. Adding an entry updates no counts, so the navigator passes over new entries until a
// recount, which also clears its position. Each step ends in the virtual ShowCurrent, where the
// build navigator calls the front end's hooks.
CMessageList g_MessageList(100);
CBuildMessageList g_BuildMessages(&g_MessageList);

CMessageList::CMessageList(int capacity) : capacity(capacity) {}

int CMessageList::Add(const char* file, int line, std::string_view text, int type)
{
    // When full, the new message is dropped and the earlier ones stay.
    if (GetCount() >= capacity)
        return 0;
    entries.push_back(std::make_unique<CMessageEntry>(file != nullptr ? std::string(file)
                                                                      : std::string(),
                                                      std::string(text), line, type));
    return 1;
}

void CMessageListNav::Recount()
{
    current = 0;
    errorCount = 0;
    warningCount = 0;
    entryCount = list != nullptr ? list->GetCount() : 0;
    for (int i = 0; i < entryCount; ++i) {
        int type = list->GetAt(i).type;
        if (type == kMessageWarning)
            ++warningCount;
        else if (type == kMessageError)
            ++errorCount;
    }
}

void CMessageListNav::GoNext()
{
    // The 1-based position doubles as the index of the following entry: from 3 the search starts
    // at index 3, the fourth entry. The GetCount test keeps GetAt in range if the list shrank
    // since the recount.
    for (int i = current; i < entryCount && list != nullptr && i < list->GetCount(); ++i)
        if (list->GetAt(i).type != 0) {
            current = i + 1;
            break;
        }
    ShowCurrent();
}

void CMessageListNav::GoPrevious()
{
    // With current 0 or 1 nothing precedes it, so the loop does not run.
    for (int i = current - 2; i >= 0 && list != nullptr; --i)
        if (i < list->GetCount() && list->GetAt(i).type != 0) {
            current = i + 1;
            break;
        }
    ShowCurrent();
}

void CMessageListNav::OnSelect(int) {}

int CMessageListNav::ShowCurrent()
{
    return 0;
}

int CBuildMessageList::ShowCurrent()
{
    if (entryCount == 0)
        return 0;
    if (current > 0 && list != nullptr && current <= list->GetCount()) {
        const CMessageEntry& entry = list->GetAt(current - 1);
        if (entry.line != 0 && showEntry)
            showEntry(current, entry);
    }
    if (repaintOutputWindow)
        repaintOutputWindow();
    return 1;
}

void CBuildMessageList::Reset()
{
    if (list != nullptr)
        list->RemoveAll();
    Recount();
}

void CBuildMessageList::RecountAndRepaint()
{
    Recount();
    if (repaintOutputWindow)
        repaintOutputWindow();
}

void Asm_Reset_Message_List()
{
    g_BuildMessages.Reset();
}
