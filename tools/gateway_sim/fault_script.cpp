#include <cstdlib>
#include <sstream>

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

// One line without its comment or blanks; false when it names no fault.
bool ReadFault(const std::string& line, Fault* fault) {
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    std::string rest;
    std::getline(words, rest);
    rest = Trimmed(rest);
    for (const auto& plain : kPlain) {
        if (keyword != plain.keyword) continue;
        fault->kind = plain.kind;
        return rest.empty();
    }
    for (const auto& counted : kCounted) {
        if (keyword != counted.keyword) continue;
        fault->kind = counted.kind;
        return ReadCount(rest, counted.least, kMaxBytes, &fault->bytes);
    }
    if (keyword == "delay") {
        fault->kind = FaultKind::kDelay;
        return ReadCount(rest, 0, kMaxDelayMs, &fault->delayMs);
    }
    if (keyword == "drip") {
        fault->kind = FaultKind::kDrip;
        fault->delayMs = kDefaultDripMs;
        return rest.empty() || ReadCount(rest, 1, kMaxDelayMs, &fault->delayMs);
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
        return !fault->respCode.empty();
    }
    return false;
}
}  // namespace

bool ParseFaultScript(const std::string& text, std::vector<Fault>* faults, int* badLine) {
    std::vector<Fault> read;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = Trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        Fault fault;
        if (!ReadFault(line, &fault)) {
            if (badLine != nullptr) *badLine = number;
            return false;
        }
        read.push_back(fault);
    }
    *faults = read;
    return true;
}

}  // namespace gateway_sim
