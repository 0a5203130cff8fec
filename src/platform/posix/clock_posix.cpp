// The clock and sleeping over the POSIX calls.
#include <cerrno>
#include <ctime>

#include "platform/clock.h"
#include "platform/seams.h"

void PlatformLocalTime(LocalTime* out) {
    const PlatformSeams* seams = ActiveSeams();
    if (seams != nullptr && seams->localTime != nullptr) return seams->localTime(out);
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // The conversion to local time, kept for the second it is of: a call logs dozens of
    // lines within one second, and the clock costs far less than the conversion.
    thread_local time_t convertedSecond = -1;
    thread_local tm local;
    if (now.tv_sec != convertedSecond) {
        localtime_r(&now.tv_sec, &local);
        convertedSecond = now.tv_sec;
    }
    out->year = local.tm_year + 1900;
    out->month = local.tm_mon + 1;
    out->day = local.tm_mday;
    out->hour = local.tm_hour;
    out->minute = local.tm_min;
    out->second = local.tm_sec;
    out->millisecond = static_cast<int>(now.tv_nsec / 1000000);
    out->dayOfWeek = local.tm_wday;
    out->dayOfYear = local.tm_yday;
}

uint64_t PlatformFileTimeMs() {
    // Seconds from 1601-01-01 to 1970-01-01.
    constexpr uint64_t kEpochDeltaMs = 11644473600ULL * 1000ULL;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return kEpochDeltaMs + static_cast<uint64_t>(now.tv_sec) * 1000ULL +
           static_cast<uint64_t>(now.tv_nsec / 1000000);
}

void PlatformSleepMs(unsigned ms) {
    const PlatformSeams* seams = ActiveSeams();
    if (seams != nullptr && seams->sleep != nullptr) {
        seams->sleep(ms);
        return;
    }
    timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}
