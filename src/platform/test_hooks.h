// Seams for the test suites: they let a test stand in for the operator or the system
// where the real thing would wait for a click or cannot be made to fail on demand. Only
// the test programs link them (test_hooks.cpp); the shipped library has none.
//
// A new seam: a member of PlatformSeams (seams.h) whose initial value means "the real
// thing", read through ActiveSeams() where the real thing is done, and its setter here.
#pragma once

#include "platform/seams.h"

// Replaces PlatformModuleFilePath's answer; nullptr restores the real one.
void PlatformSetModuleFilePathForTest(const char* path);

// Every message box goes to the hook instead of the screen; nullptr restores the real one.
void PlatformSetMessageBoxHook(MessageBoxHook hook);

// Makes PlatformSocketsStartup report the given error (0 restores the real start-up).
void PlatformSetSocketsStartupErrorForTest(int error);

// Cuts the next durable replacements short as a power cut would: each writes only the first
// `bytes` bytes of its temporary file and stops there, before flush and rename (the call
// reports failure). A negative count restores the real writes.
void PlatformSetDurableWriteCutForTest(long bytes);

// The device to open instead of the controlling terminal (POSIX); nullptr restores it.
void PlatformSetTerminalPathForTest(const char* path);

// Every PlatformSleepMs goes to the hook instead of the system's sleep; nullptr restores it.
void PlatformSetSleepForTest(SleepHook hook);

// Called by every exchange once the gateway's reply is in, before it is read: a hook that
// throws there stands for an allocation that fails in the middle of the exchange. nullptr:
// nothing is called.
void PlatformSetExchangeHookForTest(ExchangeHook hook);

// Shown each call's record as Abmcs returns: the record is the call's own and goes with it,
// so a test that asks what a call made of its request looks here. nullptr: none.
void PlatformSetCallEndedHookForTest(CallEndedHook hook);

// Told of every open of the log's file (its path) and of every write of lines to it (their
// bytes), so that a test or the bench sees what a call does; nullptr: nobody is told.
void PlatformSetLogFileHooksForTest(LogFileHook opened, LogFileHook written);

// Every PlatformLocalTime goes to the hook instead of the system's clock (a day that turns
// at will); nullptr restores the real clock.
void PlatformSetLocalTimeForTest(ClockHook hook);

// Told of every message that a window procedure of the dialogs or their controls is about
// to handle: a hook that throws there stands for an allocation that fails in the handling.
// nullptr: nobody is told.
void PlatformSetWindowMessageHookForTest(WindowMessageHook hook);

// Every file call goes to the folder instead of the disk (platform/folder_seam.h; POSIX
// only); nullptr restores the disk.
void PlatformSetFolderForTest(FolderSeam* folder);
