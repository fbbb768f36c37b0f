// The accessible text of the editor views, so that a screen reader (and a test) can read the
// source or the output page: its text, caret, selection, characters and lines.
#pragma once

class CMEditView;

namespace kvx {

// Installs the accessibility factory that gives every CMEditView its text interface (once).
void installEditViewAccessibility();

// Tells an active assistive technology that the view's caret or selection moved.
void notifyAccessibleCaret(CMEditView* view);

}  // namespace kvx
