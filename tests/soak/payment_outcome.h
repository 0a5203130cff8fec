// What became of one payment of the kill loop, from what the gateway took and reversed, what
// its host printed and what the library logged in its call.
#pragma once

#include <string>
#include <vector>

namespace soak {

// A request that reached the gateway whole, in order of arrival. The simulator's bank acts
// on every such request, answered or not: a payment is taken, a reversal closes it.
struct GatewayArrival {
    int transType = 0;
    std::string authCode;
};

// What the library's log of one call says.
struct CallLog {
    bool settleLine = false;  // "the transaction is settled, its entry goes"
    // The library had written its response ("<-- ...") before that line, and logged nothing
    // after it: it had answered, and only its return to the host was left.
    bool answeredBeforeSettle = false;
    bool linesAfterSettle = false;
    int damagedEntries = 0;  // entries it found damaged and moved aside (or deleted)
};
CallLog ReadCallLog(const std::string& text);

// One payment's call as the loop saw it.
struct PaymentCall {
    std::string authCode;
    bool responsePrinted = false;  // the host printed a response
    std::string respCode;          // its response code
    CallLog log;
};

enum class Outcome {
    kTakenAndTold,        // taken, the host told "00", not reversed
    kReversedUntold,      // taken and reversed, the host never told "00"
    kNeverTaken,          // never reached the gateway whole
    kDiedAfterTheAnswer,  // taken, untold, not reversed, the library had answered
    kSettledUnanswered,   // taken, untold, not reversed, settled before the library answered
    kLostWithoutSettle,   // taken, untold, not reversed, no settle line
    kReversedAfterTold,   // reversed although the host was told "00"
    kToldWithoutPayment,  // the host told "00" for a payment the gateway never took
    kCount
};

// The payments the library lost, which the journal is there to prevent: told "00" and
// reversed, told "00" and never taken, or taken and neither reversed nor told while the
// library still had the call. A payment whose host was killed after the library had
// answered (kDiedAfterTheAnswer) is lost too, but past the library's reach: the answer was
// in the host's hands, and only the host could have recorded it.
bool IsLoss(Outcome outcome);

Outcome Classify(const PaymentCall& call, const std::vector<GatewayArrival>& arrivals);

// The first member "auth_code" of a request's JSON text, or "".
std::string AuthCodeOf(const std::string& request);

// The response code of the first "response: " line that mis-host printed; false when none.
bool ReadHostResponse(const std::string& output, std::string* respCode);

}  // namespace soak
