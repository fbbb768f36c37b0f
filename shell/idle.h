// The idle step: CIdeApp::OnIdle runs when the event queue has drained after some work, at
// most a few times a second.
#pragma once

#include <functional>

namespace kvx {

// Starts running the function at idle time (count 0 on the first pass after work).
void startIdleProcessing(std::function<void(int count)> onIdle);
void stopIdleProcessing();
// Notes that something happened that the next idle pass should look at.
void markIdleWork();
// Runs the idle step now when work is pending (tests).
void runIdleNow();

}  // namespace kvx
