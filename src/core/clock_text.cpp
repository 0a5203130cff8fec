/*
 * Copies the platform's local time into a tm for strftime to lay out; the serial number adds
 * milliseconds from a separate clock reading.
 */
#include "core/clock_text.h"

#include <cstdio>
#include <ctime>

#include "platform/clock.h"

void GetTimeString(char* buffer, size_t size, const char* format) {
    LocalTime now;
    PlatformLocalTime(&now);
    tm local{};
    local.tm_year = now.year - 1900;
    local.tm_mon = now.month - 1;
    local.tm_mday = now.day;
    local.tm_hour = now.hour;
    local.tm_min = now.minute;
    local.tm_sec = now.second;
    local.tm_wday = now.dayOfWeek;
    local.tm_yday = now.dayOfYear;
    local.tm_isdst = -1;
    if (size == 0) return;
    // After a zero return strftime leaves the buffer's contents unspecified.
    if (strftime(buffer, size, format, &local) == 0) buffer[0] = '\0';
}

void MakeSerialNo(char (&buffer)[21]) {
    char stamp[18];
    // 3 + 8 + 6 characters fill stamp exactly, NUL included.
    GetTimeString(stamp, sizeof stamp, "%j%Y%m%d%H%M%S");
    const unsigned milliseconds = static_cast<unsigned>(PlatformFileTimeMs() % 1000u);
    snprintf(buffer, sizeof buffer, "%s%03u", stamp, milliseconds);
}
