#pragma once
// The main run loop's deferred work (performSelector ... afterDelay 0,
// performSelectorOnMainThread without waiting): runs at a later turn.
#include <functional>

void ShellMainQueuePost(std::function<void()> work);
int ShellMainQueueRunPending(); // runs what was queued before the call; answers how many ran
