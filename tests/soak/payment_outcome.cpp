/*
 * Turns the evidence of one payment call into an Outcome. ReadCallLog and ReadHostResponse reduce
 * the library's log and the host's output to a few flags and a code, AuthCodeOf finds the payment
 * code in a request, and Classify weighs these against the gateway's arrivals. IsLoss then divides
 * the outcomes into harmless ones and losses. The functions share no state, but the order of log
 * lines and of arrivals decides the result, so callers must pass both in the order they happened.
 */
#include "soak/payment_outcome.h"

#include <sstream>

namespace soak {

namespace {

constexpr char kSettleLine[] = "pending journal: the transaction is settled, its entry goes";
constexpr char kDamagedLine[] = "pending journal: a damaged entry ";
// What the library logs once the response is in the host's buffer.
constexpr char kResponseLine[] = "]<-- ";

constexpr int kPayment = 1;
constexpr int kReversal = 2;

// Drops a trailing CR and skips blank lines, so an empty line at the end of a log never counts as
// work after the settle line.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// Each field must be closed by a bar: "00|x|" gives two fields, and text after the last bar is
// dropped.
std::vector<std::string> FieldsOf(const std::string& response) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t bar = response.find('|'); bar != std::string::npos;
         bar = response.find('|', start)) {
        fields.push_back(response.substr(start, bar - start));
        start = bar + 1;
    }
    return fields;
}

}  // namespace

CallLog ReadCallLog(const std::string& text) {
    CallLog log;
    bool answered = false;
    for (const std::string& line : LinesOf(text)) {
        if (line.find(kDamagedLine) != std::string::npos) ++log.damagedEntries;
        if (line.find(kSettleLine) != std::string::npos) {
            log.settleLine = true;
            log.answeredBeforeSettle = answered;
        } else if (log.settleLine) {
            log.linesAfterSettle = true;
        }
        // Set after the settle check, so only a response on an earlier line counts as answered
        // before the settle.
        if (line.find(kResponseLine) != std::string::npos) answered = true;
    }
    return log;
}

bool IsLoss(Outcome outcome) {
    return outcome == Outcome::kSettledUnanswered || outcome == Outcome::kLostWithoutSettle ||
           outcome == Outcome::kReversedAfterTold || outcome == Outcome::kToldWithoutPayment;
}

Outcome Classify(const PaymentCall& call, const std::vector<GatewayArrival>& arrivals) {
    bool taken = false;
    bool reversed = false;
    for (const GatewayArrival& arrival : arrivals) {
        if (arrival.authCode != call.authCode) continue;
        if (arrival.transType == kPayment) taken = true;
        // A reversal that came before the payment found nothing to close.
        if (arrival.transType == kReversal && taken) reversed = true;
    }
    const bool told = call.responsePrinted && call.respCode == "00";
    // Told comes first: once the host printed "00", the log no longer matters.
    if (told && reversed) return Outcome::kReversedAfterTold;
    if (told) return taken ? Outcome::kTakenAndTold : Outcome::kToldWithoutPayment;
    if (!taken) return Outcome::kNeverTaken;
    if (reversed) return Outcome::kReversedUntold;
    if (!call.log.settleLine) return Outcome::kLostWithoutSettle;
    if (!call.log.answeredBeforeSettle || call.log.linesAfterSettle)
        return Outcome::kSettledUnanswered;
    return Outcome::kDiedAfterTheAnswer;
}

std::string AuthCodeOf(const std::string& request) {
    const size_t key = request.find("\"auth_code\"");
    if (key == std::string::npos) return "";
    const size_t colon = request.find(':', key);
    const size_t open = colon == std::string::npos ? colon : request.find('"', colon);
    const size_t close = open == std::string::npos ? open : request.find('"', open + 1);
    // A missing colon or quote is carried down as npos, so this one check covers all three
    // searches.
    if (close == std::string::npos) return "";
    return request.substr(open + 1, close - open - 1);
}

bool ReadHostResponse(const std::string& output, std::string* respCode) {
    const std::string label = "response: ";
    for (const std::string& line : LinesOf(output)) {
        if (line.compare(0, label.size(), label) != 0) continue;
        const std::vector<std::string> fields = FieldsOf(line.substr(label.size()));
        // As mis-host reads it: the channel comes first in a response of 13 or 18 fields.
        const size_t at = (fields.size() == 13 || fields.size() == 18) ? 1 : 0;
        *respCode = at < fields.size() ? fields[at] : "";
        // A response line without fields still returns true, with an empty code that Classify
        // takes as untold.
        return true;
    }
    return false;
}

}  // namespace soak
