// The debug session's dock bars.
#include "shell/debug_bars.h"

namespace kvx {

CRegisterBar::CRegisterBar(QWidget* parent) : QDockWidget("Register", parent)
{
    setObjectName("CRegisterBar");
    setWidget(new QWidget(this));
}

CTabHBar::CTabHBar(QWidget* parent) : QDockWidget("Memory", parent)
{
    setObjectName("CTabHBar");
    setWidget(new QWidget(this));
}

}  // namespace kvx
