// The window that the gateway worker sends its close message to: on Windows a real window
// (the progress dialog; a message-only window in tests), on POSIX, where there are no
// windows, a close-message counter.
#pragma once

#include "platform/window_handle.h"

// Posts the close message (WM_CLOSE, both parameters 0); false when it could not be posted.
bool PlatformPostClose(WindowHandle window);

// A target for close messages owned by the calling thread, its count of close messages
// received so far (taking them out of the queue), and its end.
WindowHandle PlatformCreateCloseTarget();
int PlatformTakeCloseMessages(WindowHandle window);
void PlatformDestroyCloseTarget(WindowHandle window);
