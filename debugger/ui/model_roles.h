// The roles and the colour that the debugger's table models add for their views.
#pragma once

#include <QColor>

namespace kvx {

// A value that changed since the previous published snapshot (bool).
inline constexpr int kChangedRole = Qt::UserRole + 1;
// A group heading of the register layout (bool, column 0 of its row).
inline constexpr int kHeadingRole = Qt::UserRole + 2;
// The bits of a register cell's value that changed (unsigned; 0 for an unchanged cell).
inline constexpr int kChangedBitsRole = Qt::UserRole + 3;

// The colour of a changed value, and of the others.
inline constexpr QRgb kChangedColour = 0xFFC00000;
inline constexpr QRgb kValueColour = 0xFF000000;

}  // namespace kvx
