// Process start-up that the loader lock forbids in DllMain: sockets are started at the
// first call instead (the platform starts them once per process), and again at the next
// call when that failed.
#pragma once

// True when sockets are ready; otherwise the operator has been told and the call must
// answer as a failed communication set-up.
bool EnsureStartedUp();
