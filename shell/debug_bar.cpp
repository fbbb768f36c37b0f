// The main frame's debug bars and their makers.
#include "shell/debug_bar.h"

namespace kvx {

namespace {

// Makes the two debug bars, each through an installed maker or, when that is empty, as a titled
// dock with a blank widget. The makers live in function-local statics, created on first use.
DebugBarMaker& registerBarMaker()
{
    static DebugBarMaker maker;
    return maker;
}

DebugBarMaker& memoryBarMaker()
{
    static DebugBarMaker maker;
    return maker;
}

CDebugBar* makeBar(const DebugBarMaker& maker, const char* title, const char* name, QWidget* parent)
{
    if (maker)
        return maker(parent);
    auto* bar = new CDebugBar(QString::fromLatin1(title), parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setWidget(new QWidget(bar));
    return bar;
}

}  // namespace

CDebugBar::CDebugBar(const QString& title, QWidget* parent) : QDockWidget(title, parent) {}

void setDebugBarMakers(DebugBarMaker registerBar, DebugBarMaker memoryBar)
{
    // Replaces both makers at once and affects only bars made later; an empty maker brings the
    // blank bar back.
    registerBarMaker() = std::move(registerBar);
    memoryBarMaker() = std::move(memoryBar);
}

CDebugBar* makeRegisterBar(QWidget* parent)
{
    return makeBar(registerBarMaker(), "Register", "CRegisterBar", parent);
}

CDebugBar* makeMemoryBar(QWidget* parent)
{
    return makeBar(memoryBarMaker(), "Memory", "CTabHBar", parent);
}

}  // namespace kvx
