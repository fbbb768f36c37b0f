// Calls from workers to the user-interface thread, the caller waiting for their end.
#pragma once

#include <functional>

class QObject;

namespace kvx {

// True on the thread of the application object, and when there is none.
bool onUiThread();

// Runs fn on the user-interface thread, where context lives, and returns once it has run; on
// that thread (or without an application object) it is a direct call. When context is gone
// before fn's turn comes, fn does not run. The call goes through the event queue; the caller
// waits on a lock of the standard library, so that the thread-sanitizer build sees both
// hand-overs: what the caller wrote before is seen by fn, and what fn wrote is seen by the
// caller after the return.
void callOnUiThread(QObject* context, const std::function<void()>& fn);

}  // namespace kvx
