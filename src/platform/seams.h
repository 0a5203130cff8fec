// The few places where a test puts something of its own in place of the operator or the
// system. The platform functions ask ActiveSeams() before they do the real thing, and each
// program links exactly one definition of it: the shipped library and the tools the one in
// seams_none.cpp, which never puts anything in place; the test programs the one in
// test_hooks.cpp, whose setters (test_hooks.h) the tests call.
#pragma once

#include <cstddef>

struct LocalTime;
class FolderSeam;  // platform/folder_seam.h

using MessageBoxHook = int (*)(const char* text, const char* caption, unsigned kind);
using SleepHook = void (*)(unsigned ms);
using ExchangeHook = void (*)();
// The call's record as the call ends (a TransQrRecord, which this layer does not know).
using CallEndedHook = void (*)(const void* record, size_t size);
// Told of the log's file: of each open, with its path; of each write, with its bytes.
using LogFileHook = void (*)(const char* data, size_t size);
// Says what the local time is now.
using ClockHook = void (*)(LocalTime* now);
// Told of each message that a window procedure of the dialogs ("dialog") or of their
// controls ("edit", "picture") is about to handle.
using WindowMessageHook = void (*)(const char* window, unsigned message);

// Each member at its initial value leaves the real thing in place.
struct PlatformSeams {
    const char* moduleFilePath = nullptr;  // PlatformModuleFilePath's answer
    MessageBoxHook messageBox = nullptr;   // answers every message box instead of the screen
    int socketsStartupError = 0;           // what PlatformSocketsStartup reports
    long durableWriteCut = -1;             // bytes a durable replacement writes before it stops
    const char* terminalPath = nullptr;    // the device opened as the controlling terminal
    SleepHook sleep = nullptr;             // takes every PlatformSleepMs instead of the system
    ExchangeHook exchange = nullptr;       // called once an exchange's reply is in, unread
    LogFileHook logOpened = nullptr;       // told of every open of the log's file
    LogFileHook logWritten = nullptr;      // told of every write of a line to it
    ClockHook localTime = nullptr;         // answers PlatformLocalTime instead of the system
    WindowMessageHook windowMessage = nullptr;  // told of the dialogs' window messages
    FolderSeam* folder = nullptr;               // holds every file instead of the disk (POSIX only)
    CallEndedHook callEnded = nullptr;          // shown each call's record as it ends
};

// What a test has put in place; nullptr when nothing is.
const PlatformSeams* ActiveSeams();

// The byte count a durable write of `size` bytes may write: all of them, or fewer when a
// test cuts the power.
inline size_t DurableWriteLength(size_t size) {
    const PlatformSeams* seams = ActiveSeams();
    if (seams == nullptr || seams->durableWriteCut < 0) return size;
    const auto cut = static_cast<size_t>(seams->durableWriteCut);
    return cut < size ? cut : size;
}
