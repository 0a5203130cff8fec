#include <windows.h>
// psapi.h and winternl.h need the types of windows.h first.
#include <psapi.h>
#include <winternl.h>

#include <vector>

#include "support/process_usage.h"

namespace {
// The system's handle table, in the layout of the extended class (its process ids are not
// cut to 16 bits); the SDK headers leave it out.
constexpr ULONG kSystemExtendedHandleInformation = 64;
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

struct HandleEntry {
    PVOID object;
    ULONG_PTR processId;
    ULONG_PTR handleValue;
    ULONG grantedAccess;
    USHORT creatorBackTraceIndex;
    USHORT objectTypeIndex;
    ULONG handleAttributes;
    ULONG reserved;
};

struct HandleTable {
    ULONG_PTR count;
    ULONG_PTR reserved;
    HandleEntry entries[1];
};

// Wine answers GetProcessHandleCount with 0; its handle table is complete.
bool HandlesInTable(int64_t* count) {
    std::vector<char> buffer(1 << 20);
    NTSTATUS status;
    ULONG needed = 0;
    while ((status = NtQuerySystemInformation(
                static_cast<SYSTEM_INFORMATION_CLASS>(kSystemExtendedHandleInformation),
                buffer.data(), static_cast<ULONG>(buffer.size()), &needed)) ==
           kInfoLengthMismatch) {
        buffer.resize(buffer.size() * 2);
    }
    if (status != 0) return false;
    const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
    const ULONG_PTR self = GetCurrentProcessId();
    int64_t n = 0;
    for (ULONG_PTR i = 0; i < table->count; ++i) {
        if (table->entries[i].processId == self) ++n;
    }
    *count = n;
    return true;
}

// A running process always holds a few handles, so 0 means the count was not taken.
bool OpenHandles(int64_t* count) {
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles > 0) {
        *count = handles;
        return true;
    }
    return HandlesInTable(count) && *count > 0;
}
}  // namespace

bool MeasureProcessUsage(ProcessUsage* usage) {
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory)) return false;
    ProcessUsage measured;
    measured.residentBytes = static_cast<int64_t>(memory.WorkingSetSize);
    if (!OpenHandles(&measured.handles)) return false;
    *usage = measured;
    return true;
}

int64_t HandlesOpenedOnceLazily() {
    return 1;
}

const char* ProcessHandleKind() {
    return "handles";
}
