// What a test hands the library's functions where a call hands its own parts: one record,
// settings and print list for the test program, and the library's folder as a call finds
// it. And what the last call of Abmcs made of its record, which is the call's own.
#pragma once

#include <cstring>

#include "core/module_path.h"
#include "core/print_list.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "platform/test_hooks.h"

inline TransQrRecord& TestRecord() {
    static TransQrRecord record{};
    return record;
}

inline MisSettings& TestSettings() {
    static MisSettings settings{};
    return settings;
}

inline PrintListData& TestPrintList() {
    static PrintListData list{};
    return list;
}

// Looked up afresh each time, as the test's folder may have changed it.
inline const char* TestLibraryFolder() {
    static char folder[kPathMax];
    FindModuleFolder(folder, sizeof folder);
    return folder;
}

// The settings files of the test's folder read into TestSettings(); ReadConfig's result.
inline int ReadTestSettings() {
    return ReadConfig(TestLibraryFolder(), &TestSettings());
}

// The record of the last call of Abmcs since KeepCallRecords() (empty before the first).
inline TransQrRecord& LastCallRecord() {
    static TransQrRecord record{};
    return record;
}

inline void KeepCallRecords() {
    memset(&LastCallRecord(), 0, sizeof LastCallRecord());
    PlatformSetCallEndedHookForTest([](const void* record, size_t size) {
        if (size == sizeof(TransQrRecord)) memcpy(&LastCallRecord(), record, size);
    });
}
