#include <cstdlib>
#include <sstream>
#include <string>

#include "gateway_sim/gateway_sim.h"

namespace gateway_sim {

namespace {
// A day of delay is more than any test waits for; longer is a typing error.
constexpr long kMaxDelayMs = 24L * 60 * 60 * 1000;
// No answer of the protocol is longer than its six-digit header can announce.
constexpr long kMaxBytes = 999999;

std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A count of at least `least` and at most `most`, in decimal digits only.
bool ReadCount(const std::string& text, long least, long most, int* count) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    const long value = strtol(text.c_str(), nullptr, 10);
    if (value < least || value > most) return false;
    *count = static_cast<int>(value);
    return true;
}

// The reason for a count that is missing or out of its range, in the words of the fault.
std::string CountReason(const std::string& keyword, const char* what, long least, long most,
                        const std::string& text) {
    std::string reason = keyword + " needs " + what;
    if (text.empty()) return reason;
    return reason + " from " + std::to_string(least) + " to " + std::to_string(most) + ", not '" +
           text + "'";
}

// Words that stand alone.
const struct {
    const char* keyword;
    FaultKind kind;
} kPlain[] = {
    {"bank", FaultKind::kNone},
    {"never-answer", FaultKind::kNeverAnswer},
    {"close", FaultKind::kCloseWithoutAnswer},
    {"header-only", FaultKind::kHeaderOnly},
    {"short-body", FaultKind::kShortBody},
    {"not-json", FaultKind::kNotJson},
    {"oversized", FaultKind::kOversizedLength},
    {"reset", FaultKind::kReset},
    {"segments", FaultKind::kSegments},
    {"wrong-header", FaultKind::kWrongHeader},
    {"two-frames", FaultKind::kTwoFrames},
};

// Words with a count of bytes: the least that makes the fault one.
const struct {
    const char* keyword;
    FaultKind kind;
    long least;
} kCounted[] = {
    {"close-after", FaultKind::kCloseAfter, 0},
    {"length-above", FaultKind::kLengthAbove, 1},
    {"length-below", FaultKind::kLengthBelow, 1},
};

// One line without its comment or blanks; false with the reason when it names no fault.
bool ReadFault(const std::string& line, Fault* fault, std::string* reason) {
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    std::string rest;
    std::getline(words, rest);
    rest = Trimmed(rest);
    for (const auto& plain : kPlain) {
        if (keyword != plain.keyword) continue;
        fault->kind = plain.kind;
        if (rest.empty()) return true;
        *reason = keyword + " takes nothing after it, not '" + rest + "'";
        return false;
    }
    for (const auto& counted : kCounted) {
        if (keyword != counted.keyword) continue;
        fault->kind = counted.kind;
        if (ReadCount(rest, counted.least, kMaxBytes, &fault->bytes)) return true;
        *reason = CountReason(keyword, "a number of bytes", counted.least, kMaxBytes, rest);
        return false;
    }
    if (keyword == "delay") {
        fault->kind = FaultKind::kDelay;
        if (ReadCount(rest, 0, kMaxDelayMs, &fault->delayMs)) return true;
        *reason = CountReason(keyword, "milliseconds", 0, kMaxDelayMs, rest);
        return false;
    }
    if (keyword == "drip") {
        fault->kind = FaultKind::kDrip;
        fault->delayMs = kDefaultDripMs;
        if (rest.empty() || ReadCount(rest, 1, kMaxDelayMs, &fault->delayMs)) return true;
        *reason = CountReason(keyword, "milliseconds", 1, kMaxDelayMs, rest);
        return false;
    }
    if (keyword == "raw") {
        fault->kind = FaultKind::kRaw;
        fault->result = rest;
        return true;
    }
    if (keyword == "reply") {
        fault->kind = FaultKind::kReply;
        std::istringstream codeAndResult(rest);
        codeAndResult >> fault->respCode;
        std::getline(codeAndResult, fault->result);
        fault->result = Trimmed(fault->result);
        if (!fault->respCode.empty()) return true;
        *reason = "reply needs a response code";
        return false;
    }
    *reason = "unknown fault '" + keyword + "'";
    return false;
}
}  // namespace

bool ParseFaultScript(const std::string& text, std::vector<Fault>* faults, int* badLine,
                      std::string* reason) {
    std::vector<Fault> read;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = Trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        Fault fault;
        std::string why;
        if (!ReadFault(line, &fault, &why)) {
            if (badLine != nullptr) *badLine = number;
            if (reason != nullptr) *reason = why;
            return false;
        }
        read.push_back(fault);
    }
    *faults = read;
    return true;
}

}  // namespace gateway_sim
