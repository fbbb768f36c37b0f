// The frame's part of the shut-down that waits on a running target.
#pragma once

namespace kvx {

// While a run worker is busy, asks it to stop and waits for its end. The wait keeps the event
// loop running, so a worker that delivers a notification to the user-interface thread (and
// waits for it) can finish; it never blocks the thread outright.
void waitForRunWorkerToEnd();

}  // namespace kvx
