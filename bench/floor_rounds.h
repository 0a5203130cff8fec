// A silent payment and its floor, timed in interleaved rounds so that whatever else the
// machine does weighs on both alike; the median round stands for each. Each step that a
// payment takes beyond the floor is timed alone in the same rounds, which shows where the
// difference between the two goes. Both targets' bench programs print this table.
#pragma once

#include <functional>
#include <string>
#include <vector>

class PaymentBench;

struct Contender {
    std::string what;
    std::function<bool()> call;  // one call; false when it failed
    // Around each round of this contender's calls, when set (settings that only it uses).
    std::function<void()> enter;
    std::function<void()> leave;
};

// Microseconds per call of each contender: the median over `rounds` rounds of `calls`
// calls each, after one round to warm up; -1 for one whose call failed in any round.
std::vector<double> MedianMicroseconds(const std::vector<Contender>& contenders, int rounds,
                                       int calls);

// The median of the values; -1 when any is negative, or there are none.
double Median(std::vector<double> values);

struct FloorComparison {
    int rounds = 0;
    int calls = 0;
    double floor = -1;
    double payment = -1;
    double exchange = -1;  // the floor's exchange alone
    double appends = -1;   // the floor's appends alone
    double settings = -1;  // mis.ini and mis_c.ini loaded, as every call loads them
    double callLock = -1;  // the folder's call lock taken and given back
    double marker = -1;    // REVLINE looked for
    double tls = -1;       // the payment over TLS; -1 when not measured
};

constexpr double kPaymentTarget = 1.2;  // the largest ratio of a payment to its floor

// Times the floor, the payment, their parts and (when `tls`) the payment over TLS.
FloorComparison CompareWithFloor(PaymentBench& bench, bool tls, int rounds, int calls);

// Prints the comparison; true when every time was measured.
bool PrintFloorComparison(const FloorComparison& c);
