// Command routing: command targets with per-id command and update handlers, and the update
// record (enable, check, text) a handler fills for a menu item, toolbar button or pane.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace kvx {

// What an update handler says about one command id. A command that no target answers is
// disabled.
struct CCmdUI {
    int id = 0;
    bool enabled = true;
    int checked = 0;          // 0 clear, 1 checked
    bool textSet = false;     // a handler gave a text of its own
    std::string text;

    void Enable(bool on = true) { enabled = on; }
    void SetCheck(int check = 1) { checked = check; }
    void SetText(std::string value)
    {
        text = std::move(value);
        textSet = true;
    }
};

// Anything that answers commands: views, documents, child frames, the main frame and the
// application. Handlers are registered per id (or per id range); the router asks each target
// in turn and the first that has a handler for the id takes it.
class CCmdTarget {
public:
    using Handler = std::function<void(int id)>;
    using UpdateHandler = std::function<void(CCmdUI& ui)>;

    virtual ~CCmdTarget() = default;

    void onCommand(int id, std::function<void()> handler);
    void onCommandRange(int first, int last, Handler handler);
    void onUpdate(int id, UpdateHandler handler);
    void onUpdateRange(int first, int last, UpdateHandler handler);

    // Runs the command when this target has a handler for it; false otherwise.
    virtual bool OnCmdMsg(int id);
    // Runs the update handler when this target has one, or marks the command enabled when it
    // has only a command handler (the framework rule); false when it knows the id not at all.
    virtual bool OnUpdateCmdUI(CCmdUI& ui);

    // True when this target has a command handler for the id.
    bool HasCommand(int id) const;

private:
    struct Range {
        int last;
        Handler command;
        UpdateHandler update;
    };
    const Range* find(int id) const;

    std::map<int, Range> m_ranges;   // keyed by the first id of each range
};

}  // namespace kvx
