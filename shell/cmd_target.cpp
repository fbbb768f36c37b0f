// Command targets: per-id handler tables.
#include "shell/cmd_target.h"

namespace kvx {

// Keeps handlers in a map keyed by the first id of their range; the three queries look them up
// through find(). Command and update handlers with the same first id share an entry, whose last id
// comes from the latest registration.
void CCmdTarget::onCommand(int id, std::function<void()> handler)
{
    m_ranges[id].last = id;
    m_ranges[id].command = [h = std::move(handler)](int) { h(); };
}

void CCmdTarget::onCommandRange(int first, int last, Handler handler)
{
    m_ranges[first].last = last;
    m_ranges[first].command = std::move(handler);
}

void CCmdTarget::onUpdate(int id, UpdateHandler handler)
{
    onUpdateRange(id, id, std::move(handler));
}

void CCmdTarget::onUpdateRange(int first, int last, UpdateHandler handler)
{
    m_ranges[first].last = last;
    m_ranges[first].update = std::move(handler);
}

const CCmdTarget::Range* CCmdTarget::find(int id) const
{
    // upper_bound gives the first range starting above id, so the one before it is the only
    // candidate. With a single range 100-109, 105 matches, while 110 steps back to it and fails
    // the end test. Ranges therefore must not overlap.
    auto it = m_ranges.upper_bound(id);
    if (it == m_ranges.begin())
        return nullptr;
    --it;
    return id <= it->second.last ? &it->second : nullptr;
}

bool CCmdTarget::OnCmdMsg(int id)
{
    const Range* range = find(id);
    if (!range || !range->command)
        return false;
    range->command(id);
    return true;
}

bool CCmdTarget::OnUpdateCmdUI(CCmdUI& ui)
{
    const Range* range = find(ui.id);
    if (!range)
        return false;
    if (range->update) {
        range->update(ui);
        return true;
    }
    if (range->command) {
        ui.Enable(true);
        return true;
    }
    return false;
}

bool CCmdTarget::HasCommand(int id) const
{
    const Range* range = find(id);
    return range && range->command;
}

}  // namespace kvx
