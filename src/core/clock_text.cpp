#include "core/clock_text.h"

#include <cstdio>
#include <ctime>

#include "core/format_text.h"
#include "platform/clock.h"

namespace {

void FormatLocalTime(const LocalTime& now, char* buffer, size_t size, const char* format) {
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
    if (strftime(buffer, size, format, &local) == 0) buffer[0] = '\0';
}

}  // namespace

void GetTimeString(char* buffer, size_t size, const char* format) {
    LocalTime now;
    PlatformLocalTime(&now);
    FormatLocalTime(now, buffer, size, format);
}

void GetDateAndTime(char (&date)[8 + 1], char (&time)[6 + 1]) {
    LocalTime now;
    PlatformLocalTime(&now);
    FormatLocalTime(now, date, sizeof date, "%Y%m%d");
    FormatLocalTime(now, time, sizeof time, "%H%M%S");
}

void MakeSerialNo(char (&buffer)[21]) {
    char stamp[18];
    GetTimeString(stamp, sizeof stamp, "%j%Y%m%d%H%M%S");
    const unsigned milliseconds = static_cast<unsigned>(PlatformFileTimeMs() % 1000u);
    FormatField(buffer, sizeof buffer, "%s%03u", stamp, milliseconds);
}
