// The system's clock: the local time, the file time and sleeping.
#pragma once

#include <cstdint>

struct LocalTime {
    int year, month, day;  // month 1-12, day 1-31
    int hour, minute, second, millisecond;
    int dayOfWeek;  // 0 = Sunday
    int dayOfYear;  // 0-365
};

void PlatformLocalTime(LocalTime* out);

// Milliseconds since 1601-01-01 UTC (the Windows file time divided by 10000).
uint64_t PlatformFileTimeMs();

void PlatformSleepMs(unsigned ms);
