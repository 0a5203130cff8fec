// The clock and sleeping on Win32.
#include <windows.h>

#include "platform/clock.h"
#include "platform/seams.h"

void PlatformLocalTime(LocalTime* out) {
    const PlatformSeams* seams = ActiveSeams();
    // A seam with its own clock fills *out alone; the system's is then not asked.
    if (seams != nullptr && seams->localTime != nullptr) return seams->localTime(out);
    SYSTEMTIME now;
    GetLocalTime(&now);
    out->year = now.wYear;
    out->month = now.wMonth;
    out->day = now.wDay;
    out->hour = now.wHour;
    out->minute = now.wMinute;
    out->second = now.wSecond;
    out->millisecond = now.wMilliseconds;
    out->dayOfWeek = now.wDayOfWeek;
    static const int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    bool leap = (now.wYear % 4 == 0 && now.wYear % 100 != 0) || now.wYear % 400 == 0;
    // Counts from 0, and the leap day adds 1 only after February: 1 March 2024 is 59 + 1 - 1 + 1 =
    // 60, 1 January is 0.
    out->dayOfYear = kDaysBefore[now.wMonth - 1] + now.wDay - 1 + (leap && now.wMonth > 2);
}

uint64_t PlatformFileTimeMs() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value;
    value.LowPart = now.dwLowDateTime;
    value.HighPart = now.dwHighDateTime;
    // A FILETIME counts steps of 100 ns in UTC since 1601, 10000 to the millisecond. No seam is
    // asked here.
    return value.QuadPart / 10000ULL;
}

void PlatformSleepMs(unsigned ms) {
    const PlatformSeams* seams = ActiveSeams();
    // The seam's sleep replaces the real wait.
    if (seams != nullptr && seams->sleep != nullptr) {
        seams->sleep(ms);
        return;
    }
    Sleep(ms);
}
