// Seams for the test suites: they let a test stand in for the operator or the system
// where the real thing would wait for a click or cannot be made to fail on demand.
#pragma once

// Replaces PlatformModuleFilePath's answer; nullptr restores the real one.
void PlatformSetModuleFilePathForTest(const char* path);

// Every message box goes to the hook instead of the screen; nullptr restores the real one.
using MessageBoxHook = int (*)(const char* text, const char* caption, unsigned kind);
void PlatformSetMessageBoxHook(MessageBoxHook hook);

// Makes PlatformSocketsStartup report the given error (0 restores the real start-up).
void PlatformSetSocketsStartupErrorForTest(int error);

// Cuts the next durable replacements short as a power cut would: each writes only the first
// `bytes` bytes of its temporary file and stops there, before flush and rename (the call
// reports failure). A negative count restores the real writes.
void PlatformSetDurableWriteCutForTest(long bytes);

// Called by every exchange once the gateway's reply is in, before it is read: a hook that
// throws there stands for an allocation that fails in the middle of the exchange. nullptr:
// nothing is called.
using ExchangeHook = void (*)();
void PlatformSetExchangeHookForTest(ExchangeHook hook);
