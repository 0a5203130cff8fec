#include "floor_rounds.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "bench_setup.h"

// Taken by value, so sorting leaves the caller's order alone. An odd count gives the middle value,
// {5, 1, 3} gives 3; an even count the mean of the middle two, {4, 1, 3, 2} gives 2.5.
double Median(std::vector<double> values) {
    if (values.empty()) return -1.0;
    for (const double value : values) {
        if (value < 0) return -1.0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

namespace {

// Microseconds per call over `calls` calls; -1 when any call failed.
double MicrosecondsPerCall(const Contender& contender, int calls) {
    // enter and leave stay outside the clock, so switching settings is not charged to the
    // contender.
    if (contender.enter) contender.enter();
    bool ok = true;
    const auto start = std::chrono::steady_clock::now();
    // The call comes before "&& ok", so a failure does not shorten the round. calls must be above
    // zero, as the total is divided by it.
    for (int i = 0; i < calls; ++i) ok = contender.call() && ok;
    const auto end = std::chrono::steady_clock::now();
    if (contender.leave) contender.leave();
    const double us = std::chrono::duration<double, std::micro>(end - start).count();
    return ok ? us / calls : -1.0;
}

void PrintRow(const char* what, double us, double floor, const char* verdict = "") {
    // A time of 0 still counts as measured, but the floor must be above 0 because it is the
    // divisor.
    if (us < 0 || floor <= 0) {
        printf("%-52s %12s\n", what, "failed");
        return;
    }
    printf("%-52s %12.1f %10.3f%s\n", what, us, us / floor, verdict);
}

}  // namespace

std::vector<double> MedianMicroseconds(const std::vector<Contender>& contenders, int rounds,
                                       int calls) {
    // The warm-up results are dropped, failures included.
    for (const Contender& contender : contenders) MicrosecondsPerCall(contender, calls);
    std::vector<std::vector<double>> times(contenders.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < contenders.size(); ++i) {
            times[i].push_back(MicrosecondsPerCall(contenders[i], calls));
        }
    }
    std::vector<double> medians;
    for (const std::vector<double>& each : times) medians.push_back(Median(each));
    return medians;
}

FloorComparison CompareWithFloor(PaymentBench& bench, bool tls, int rounds, int calls) {
    std::vector<Contender> contenders = {
        {"floor", [&] { return bench.Floor(); }, nullptr, nullptr},
        {"payment", [&] { return bench.Pay(); }, nullptr, nullptr},
        {"exchange", [&] { return bench.FloorExchange(); }, nullptr, nullptr},
        {"appends", [&] { return bench.FloorAppends(); }, nullptr, nullptr},
        {"settings", [&] { return bench.ReadSettingsFiles(); }, nullptr, nullptr},
        {"call lock", [&] { return bench.TakeAndReleaseCallLock(); }, nullptr, nullptr},
        {"marker", [&] { return bench.LookForAndDeleteMarker(); }, nullptr, nullptr},
    };
    const std::vector<double> us = MedianMicroseconds(contenders, rounds, calls);
    FloorComparison c;
    c.rounds = rounds;
    c.calls = calls;
    c.floor = us[0];
    c.payment = us[1];
    c.exchange = us[2];
    c.appends = us[3];
    c.settings = us[4];
    c.callLock = us[5];
    c.marker = us[6];
    // In rounds of their own: the settings that turn TLS on and off again are a change that
    // every call then reads.
    if (tls) {
        const Contender overTls = {"tls", [&] { return bench.Pay(); }, [&] { bench.UseTls(true); },
                                   [&] { bench.UseTls(false); }};
        c.tls = MedianMicroseconds({overTls}, rounds, calls)[0];
    }
    return c;
}

bool PrintFloorComparison(const FloorComparison& c) {
    printf("\n%d interleaved rounds of %d calls each, the median round:\n", c.rounds, c.calls);
    printf("%-52s %12s %10s %8s\n", "", "us per call", "x floor", "target");
    PrintRow("floor: exchange + log, history, print file appends", c.floor, c.floor);
    char verdict[32];
    snprintf(verdict, sizeof verdict, " %8s%s", "<= 1.2",
             c.payment > kPaymentTarget * c.floor ? "  MISSED" : "  met");
    PrintRow("silent payment through Abmcs", c.payment, c.floor, verdict);
    PrintRow("  the floor's exchange alone", c.exchange, c.floor);
    PrintRow("  the floor's appends alone", c.appends, c.floor);
    const bool measured =
        c.floor > 0 && c.payment > 0 && c.settings >= 0 && c.callLock >= 0 && c.marker >= 0;
    if (measured) {
        printf("where the payment's %.1f us over the floor go, each step timed alone:\n",
               c.payment - c.floor);
    }
    PrintRow("  mis.ini and mis_c.ini, as every call loads them", c.settings, c.floor);
    PrintRow("  the folder's call lock taken and given back", c.callLock, c.floor);
    PrintRow("  the marker REVLINE looked for", c.marker, c.floor);
    if (measured) {
        // What the steps timed alone leave over; below zero when they cost more alone.
        const double rest = c.payment - c.floor - c.settings - c.callLock - c.marker;
        printf("%-52s %12.1f %10.3f\n", "  the rest: the library's own work and waits", rest,
               rest / c.floor);
    }
    if (c.tls > 0 && c.payment > 0) {
        PrintRow("the same payment over TLS (TLS=1)", c.tls, c.floor);
        printf("a payment over TLS costs %.2fx the plain one (%.0f us against %.0f us)\n",
               c.tls / c.payment, c.tls, c.payment);
    }
    return measured;
}
