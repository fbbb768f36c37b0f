// What the debugger's own files use of the session's threads and host (debugger/session.cpp):
// the one way a run worker starts, the trace workers run on the calling thread, the animation's
// thread and the host's parts of a run. Not for other folders: they go through the Dbg_ entries.
#pragma once

#include <functional>

#include "asm/arena.h"
#include "services/debug_target.h"

namespace kvx {

// Starts the run worker of the mode with the run target in g_CurPos (line 0 and file 0 for every
// run but RunToLine): the busy flags set, the key-repeat guard on, the worker's thread started;
// a command that is not part of an automatic run or an animation tells the host.
void startRunWorker(RunMode mode, const SRC_POS& target);
// Runs a trace-review worker on the calling thread, then publishes the snapshot; false when a
// session thread holds the target (nothing ran).
bool runOnCallingThread(void (*worker)(StopTest));
// Publishes the target's snapshot.
void publishSessionSnapshot();
// Starts the animation's thread (after the one before has ended).
void launchAnimation(std::function<void()> body);

// IDE_NOTIFY to the main frame, sent (waiting for it) or posted.
void sessionSend(int code);
void sessionPost(int code);
// The host's parts of a run; each does nothing without a host.
void sessionShowSourcePos(const SRC_POS& pos);
void sessionInvalidateViews();
int sessionEnsureBuilt();
void sessionWaitForRunEnd(int ms);
void sessionCheckDiskChanges();
void sessionStartTypingGuard();

}  // namespace kvx
