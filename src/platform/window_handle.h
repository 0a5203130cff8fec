// The one type of the system's windows that portable code holds: the owner of a message
// box, the target of a close message.
#pragma once

// A window of the system (an HWND on Windows).
using WindowHandle = void*;
