// The build message list: every diagnostic and progress line of a build, at most 100 of them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The kinds of a message-list entry.
enum MessageKind : int {
    kMessagePlain = 0,
    kMessageWarning = 1,
    kMessageError = 2,
};

// One message of a build.
class CMessageEntry {
public:
    CMessageEntry() = default;
    CMessageEntry(std::string file, std::string text, int line, int type)
        : file(std::move(file)), text(std::move(text)), line(line), type(type)
    {
    }
    virtual ~CMessageEntry() = default;

    std::string file;   // full path of the source file; empty when the message has none
    std::string text;   // the message as shown, without kind word or position
    int line = 0;       // source line from 1; 0 when the message has no line
    int type = 0;       // MessageKind: plain message, warning or error
};

// The list of build messages. It owns its entries and accepts at most capacity of them.
class CMessageList {
public:
    explicit CMessageList(int capacity);
    virtual ~CMessageList() = default;
    CMessageList(const CMessageList&) = delete;
    CMessageList& operator=(const CMessageList&) = delete;

    // Appends a message (a null file gives an empty name); 0 when the list already holds
    // capacity entries, 1 otherwise.
    int Add(const char* file, int line, std::string_view text, int type);
    int Add(const std::string& file, int line, std::string_view text, int type)
    {
        return Add(file.c_str(), line, text, type);
    }

    int GetCount() const { return static_cast<int>(entries.size()); }
    bool IsEmpty() const { return entries.empty(); }
    // Entry i, counted from 0.
    const CMessageEntry& GetAt(int i) const { return *entries.at(static_cast<std::size_t>(i)); }
    // Deletes every entry.
    void RemoveAll() { entries.clear(); }
    int Capacity() const { return capacity; }

private:
    int capacity;
    std::vector<std::unique_ptr<CMessageEntry>> entries;
};

// The one list of the process, capacity 100.
extern CMessageList g_MessageList;

// Counts the warnings and errors of a message list and keeps a current position.
class CMessageListNav {
public:
    explicit CMessageListNav(CMessageList* list = nullptr) : list(list) {}
    virtual ~CMessageListNav() = default;

    // Position 0; counts 0; entry count := the list's length; then counts type 1 as warnings
    // and type 2 as errors.
    void Recount();
    // Makes the first warning or error after the current entry current (the position stays
    // when there is none), then shows the current entry.
    void GoNext();
    // The same towards the start of the list.
    void GoPrevious();
    // A hook for a selected line; does nothing here.
    virtual void OnSelect(int line);
    // Shows the current entry; 0 when there is nothing to show.
    virtual int ShowCurrent();

    CMessageList* list = nullptr;   // the list walked; none until bound
    int errorCount = 0;             // entries of type 2 at the last recount
    int warningCount = 0;           // entries of type 1 at the last recount
    int entryCount = 0;             // the list's length at the last recount
    int current = 0;                // 1-based current entry; 0 means none
};

// The shell's navigator over g_MessageList, with the output window it repaints.
class CBuildMessageList : public CMessageListNav {
public:
    explicit CBuildMessageList(CMessageList* list) : CMessageListNav(list) {}

    // Deletes every entry of the list and recounts (start of a build).
    void Reset();
    // Recounts, then has the output window repainted when it is open (end of a build).
    void RecountAndRepaint();
    // 0 when the last recount found no entries. Otherwise, for a current entry with a line,
    // has the editor show build message n (its file at its line) and puts its text into the
    // status bar; then repaints the output window. 1 in every case with entries.
    int ShowCurrent() override;

    // Installed by the front end while its output window is open; empty otherwise.
    std::function<void()> repaintOutputWindow;
    // Installed by the front end: shows build message n (from 1) in the editor and its text in
    // the status bar.
    std::function<void(int n, const CMessageEntry& entry)> showEntry;
};

extern CBuildMessageList g_BuildMessages;

// Empties g_MessageList and recounts g_BuildMessages (for tests).
void Asm_Reset_Message_List();
