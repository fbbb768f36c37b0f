// The build message list and the shell's counts over it.
#include "asm/message_list.h"

CMessageList g_MessageList(100);
CBuildMessageList g_BuildMessages(&g_MessageList);

CMessageList::CMessageList(int capacity) : capacity(capacity) {}

int CMessageList::Add(const char* file, int line, std::string_view text, int type)
{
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
        if (type == 1)
            ++warningCount;
        else if (type == 2)
            ++errorCount;
    }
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
