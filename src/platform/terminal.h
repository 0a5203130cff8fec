// The controlling terminal, where the operator prompts go on a system without a window
// system. Each function does one OS thing; the key handling above it is portable.
#pragma once

#include <cstddef>

struct Terminal;

// Opens the controlling terminal for reading and writing and sets it up for prompts: no
// echo, no line editing, every byte as typed (Ctrl-C arrives as a byte and raises no
// signal), output as before; keys typed before the call are discarded. nullptr when there
// is none (or it cannot be set up), with the reason in `reason`.
Terminal* PlatformTerminalOpen(char* reason, size_t size);

// Results of PlatformTerminalReadByte besides the bytes 0-255.
constexpr int kTerminalEnd = -1;       // hung up, read error, or the end-of-file key
constexpr int kTerminalTimedOut = -2;  // nothing within the time

// The next byte typed, waiting at most timeoutMs (a negative time waits without limit).
int PlatformTerminalReadByte(Terminal* terminal, int timeoutMs);

// Writes all of the bytes; false when the terminal refuses them.
bool PlatformTerminalWrite(Terminal* terminal, const char* bytes, size_t length);

// Gives the terminal back with the settings it had at the open (keys typed since and not
// read are discarded) and closes it. nullptr is allowed.
void PlatformTerminalClose(Terminal* terminal);
