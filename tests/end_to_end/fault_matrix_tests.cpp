// Every fault of the gateway's way back against every transaction type, in both framings:
// whatever the fault, the host gets a well-formed response whose status and code follow
// the driver's rules for what reached it, the history gets exactly its due lines, the
// marker is kept or deleted as the outcome says, and no call waits longer than its
// time-outs allow. The same matrix runs with the exchanges behind the progress dialog
// (Windows, on a virtual display) and in a host that takes a timer signal every
// millisecond (POSIX).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/time.h>
#endif

#include "gateway_sim/gateway_sim.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/abmcs_call.h"
#include "support/test_folder.h"

namespace {

using gateway_sim::Fault;
using gateway_sim::FaultKind;

constexpr int kTimeOutSeconds = 1;
constexpr char kCode[] = "281234567890123456";
const std::string kPaymentRequest = std::string("1|1250|OP1|||C1|SHOP1|") + kCode + "|1|";
constexpr char kRefundRequest[] = "5|400|OP1||{REF}|C1||||";

// What reached the driver from the exchange that the fault hit.
enum Outcome { kAnswered, kNoAnswer, kUnreadable, kOutcomes };
const char* const kOutcomeNames[] = {"answered", "no answer", "unreadable"};

struct FaultRow {
    const char* name;
    Fault fault;
    Outcome outcome[2];  // in MISMODE 0 and 1
    // What the system's sockets may make of it instead, where they cannot tell it apart.
    Outcome orSeenAs = kOutcomes;
};

const FaultRow kFaults[] = {
    // The answer comes half a second after the till has given up on it.
    {"DelayPastTheTimeOut",
     {FaultKind::kDelay, kTimeOutSeconds * 1000 + 500, "", "", 0},
     {kNoAnswer, kNoAnswer}},
    // Each byte comes well within the receive time-out, the whole answer well after it.
    {"DripEvery10Ms", {FaultKind::kDrip, 10, "", "", 0}, {kAnswered, kAnswered}},
    {"OneByteSegments", {FaultKind::kSegments, 0, "", "", 0}, {kAnswered, kAnswered}},
    // Inside the body in both framings.
    {"CloseAfter20Bytes", {FaultKind::kCloseAfter, 0, "", "", 20}, {kNoAnswer, kNoAnswer}},
    // Wine may report a reset that came in before the receive as an orderly close.
    {"Reset", {FaultKind::kReset, 0, "", "", 0}, {kNoAnswer, kNoAnswer}, kUnreadable},
    {"NeverAnswer", {FaultKind::kNeverAnswer, 0, "", "", 0}, {kNoAnswer, kNoAnswer}},
    // The gateway closes where the till still waits for ten bytes.
    {"LengthAboveTheBody", {FaultKind::kLengthAbove, 0, "", "", 10}, {kNoAnswer, kNoAnswer}},
    // The till reads the JSON without its end.
    {"LengthBelowTheBody", {FaultKind::kLengthBelow, 0, "", "", 10}, {kUnreadable, kUnreadable}},
    // Framing 0 reads the two count bytes and four of the body as its six digits, finds no
    // number there and reads an empty reply; framing 1 reads "00" as 12336 bytes, more than
    // it takes.
    {"OtherFramingsHeader", {FaultKind::kWrongHeader, 0, "", "", 0}, {kUnreadable, kNoAnswer}},
    // The first frame is the answer; the second (respcode 96) stays unread.
    {"TwoFramesInOneSegment", {FaultKind::kTwoFrames, 0, "", "", 0}, {kAnswered, kAnswered}},
};

// How a call ends for one outcome of its faulted exchange.
struct End {
    int status;
    const char* code;
    const char* message;     // nullptr: the gateway's own
    std::vector<int> types;  // transaction types that reached the gateway, in order
    bool markerKept;
};

struct TypeRow {
    const char* name;
    bool payFirst;        // a bank-approved payment runs before the call
    std::string request;  // {REF}: that payment's reference
    int faulted;          // the call's exchange that the fault hits; the ones before it are lost
    bool historyLine;     // whether the call writes one
    bool markerAtStart;   // the marker exists before the call (else it turns up during it)
    End ends[kOutcomes];
};

constexpr char kOrderWillClose[] = "订单将自动关闭";
constexpr char kNoAnswerText[] = "接收银行返回超时";
constexpr char kUnreadableText[] = "接收微信报文格式不正确";

const TypeRow kTypes[] = {
    {"Payment",
     false,
     kPaymentRequest,
     0,
     true,
     false,
     {{0, "00", nullptr, {1}, false},
      {-1, "FN", kOrderWillClose, {1, 2}, false},
      {-1, "FN", kOrderWillClose, {1, 2}, false}}},
    // The payment's answer is lost; the fault hits the first reversal, and a second follows
    // when that one fails.
    {"Reversal",
     false,
     kPaymentRequest,
     1,
     true,
     false,
     {{-1, "FN", kOrderWillClose, {1, 2}, false},
      {-1, "FN", kOrderWillClose, {1, 2, 2}, false},
      {-1, "FN", kOrderWillClose, {1, 2, 2}, false}}},
    // The bank made the refund whatever happened to its answer; the status query finds it.
    {"Refund",
     true,
     kRefundRequest,
     0,
     true,
     false,
     {{0, "00", nullptr, {5}, false},
      {0, "00", nullptr, {5, 6}, false},
      {0, "00", nullptr, {5, 6}, false}}},
    // The host's own status query names the payment by the reference it carries; no refund
    // of it was made, and the bank says so.
    {"RefundStatusQuery",
     true,
     "6|0|OP1||{REF}|C1||||",
     0,
     true,
     false,
     {{0, "25", "无退款记录", {6}, false},
      {0, "NR", kNoAnswerText, {6}, false},
      {0, "30", kUnreadableText, {6}, false}}},
    {"RefundStatusAfterAnUnansweredRefund",
     true,
     kRefundRequest,
     1,
     true,
     false,
     {{0, "00", nullptr, {5, 6}, false},
      {0, "00", nullptr, {5, 6, 6}, false},
      {0, "00", nullptr, {5, 6, 6}, false}}},
    {"Void",
     true,
     "V|1250|OP1||{REF}|C1||||",
     0,
     true,
     false,
     {{0, "00", nullptr, {10}, false},
      {0, "NR", "撤销失败，请继续撤销", {10}, false},
      {0, "30", kUnreadableText, {10}, false}}},
    {"Query",
     true,
     "9|0|OP1||{REF}|C1||||",
     0,
     false,
     false,
     {{0, "00", nullptr, {8}, false},
      {0, "NR", kNoAnswerText, {8}, false},
      {0, "30", kUnreadableText, {8}, false}}},
    // Only an answer from the gateway settles what the marker stands for.
    {"Reprint",
     true,
     "8|0|OP1|||C1||||",
     0,
     false,
     true,
     {{0, "00", nullptr, {9}, false},
      {0, "NR", kNoAnswerText, {9}, true},
      {0, "30", kUnreadableText, {9}, true}}},
    {"Settlement",
     true,
     "S|0|OP1|||C1||||",
     0,
     false,
     false,
     {{0, "00", "交易成功", {12}, false},
      {0, "NR", kNoAnswerText, {12}, false},
      {0, "30", kUnreadableText, {12}, false}}},
};

// The host around the calls: plain and silent, silent with a timer signal every
// millisecond, or with every exchange behind the progress dialog.
enum class Host { kSilent, kTimerSignal, kDialogs };

struct Cell {
    Host host;
    int mode;
    size_t fault;
    size_t type;
};

std::vector<Cell> Cells(Host host) {
    std::vector<Cell> cells;
    for (int mode = 0; mode < 2; ++mode) {
        for (size_t fault = 0; fault < std::size(kFaults); ++fault) {
            for (size_t type = 0; type < std::size(kTypes); ++type)
                cells.push_back({host, mode, fault, type});
        }
    }
    return cells;
}

void PrintTo(const Cell& cell, std::ostream* out) {
    *out << kTypes[cell.type].name << " with " << kFaults[cell.fault].name << " in MISMODE "
         << cell.mode;
}

std::string CellName(const testing::TestParamInfo<Cell>& info) {
    return std::string(kTypes[info.param.type].name) + "_" + kFaults[info.param.fault].name +
           "_MisMode" + std::to_string(info.param.mode);
}

#ifndef _WIN32
volatile sig_atomic_t g_ticks = 0;
void CountTick(int) {
    g_ticks = g_ticks + 1;
}

// SIGALRM every millisecond for as long as it lives, without SA_RESTART: any blocking call
// of the host's thread may be cut short, as in a host that runs a timer of its own.
class TimerSignal {
public:
    TimerSignal() {
        g_ticks = 0;
        struct sigaction action {};
        action.sa_handler = CountTick;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, &saved_);
        const itimerval every{{0, 1000}, {0, 1000}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~TimerSignal() {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &saved_, nullptr);
    }
    TimerSignal(const TimerSignal&) = delete;
    TimerSignal& operator=(const TimerSignal&) = delete;
    static long Count() { return g_ticks; }

private:
    struct sigaction saved_ {};
};
#endif

// The marker turns up while the call runs, as soon as the gateway has a request (as if
// something outside the library wrote it then): the call's end must keep or delete it as
// its outcome says. A marker there from the start would refuse all but a reprint.
void PlantMarker(const gateway_sim::Exchange&, void* folder) {
    static_cast<const TestFolder*>(folder)->Write("REVLINE", "");
}

class FaultMatrix : public testing::TestWithParam<Cell> {
protected:
    FaultMatrix() : sim_(GetParam().mode) {}
    void SetUp() override {
        if (GetParam().host == Host::kDialogs && getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no display: the dialog matrix runs under Xvfb (with_xvfb.sh)";
        }
        ASSERT_TRUE(sim_.Start());
    }
    void Configure(bool silent) {
        const std::string port = std::to_string(sim_.Port());
        folder_.Write("mis.ini",
                      "[MISINFO]\nSILENCERUN=" + std::string(silent ? "1" : "0") +
                          "\nMIS_SERVER_IP=127.0.0.1\nMIS_SERVER_PORT=" + port +
                          "\nTIME_OUT=" + std::to_string(kTimeOutSeconds) +
                          "\nREFUNDCHK=3\n[WAINFO]\nMISMODE=" + std::to_string(GetParam().mode) +
                          "\nQRSERVERPORT=" + port + "\n");
    }
    // Runs the row's payment, approved by the bank and without dialogs; returns the request
    // with the payment's reference in place.
    std::string Prepare(const TypeRow& row) {
        Configure(true);
        std::string request = row.request;
        if (row.payFirst) {
            const AbmcsAnswer paid = CallAbmcs(kPaymentRequest);
            EXPECT_EQ(paid.fields.at(0), "00") << paid.response;
            const std::string reference = paid.fields.at(4);
            const size_t at = request.find("{REF}");
            if (at != std::string::npos) request.replace(at, 5, reference);
        }
        Configure(GetParam().host != Host::kDialogs);
        sim_.ClearExchanges();
        return request;
    }
    // The call under test, in the host's conditions; the seconds it took.
    double TimedCall(const std::string& request, AbmcsAnswer* answer) {
        const auto start = std::chrono::steady_clock::now();
#ifndef _WIN32
        std::unique_ptr<TimerSignal> timer;
        if (GetParam().host == Host::kTimerSignal) timer = std::make_unique<TimerSignal>();
#endif
        *answer = CallAbmcs(request);
        const auto took = std::chrono::steady_clock::now() - start;
#ifndef _WIN32
        if (timer != nullptr) {
            const long ticks = TimerSignal::Count();
            timer.reset();
            printf("timer signals during the call: %ld\n", ticks);
            // A call that ends within a few periods may see none; a longer one must.
            if (took >= std::chrono::milliseconds(5)) {
                EXPECT_GT(ticks, 0);
            }
        }
#endif
        return std::chrono::duration<double>(took).count();
    }
    std::vector<int> TypesAtGateway() const {
        std::vector<int> types;
        for (const auto& exchange : sim_.Exchanges()) types.push_back(exchange.transType);
        return types;
    }
    // The longest the call may take: each exchange waits at most one receive time-out for
    // a byte (a bound for all but a drip, whose whole answer takes its own time), plus room
    // for a slow machine.
    double BoundSeconds(const Fault& fault, size_t exchanges, size_t faulted) const {
        double seconds = 2.0 + static_cast<double>(exchanges) * (kTimeOutSeconds + 1.5);
        if (fault.kind == FaultKind::kDrip) {
            const size_t frame = SentReply(faulted).size() + 6;
            seconds += static_cast<double>(frame) * fault.delayMs / 1000.0;
        }
        return seconds;
    }
    // The text of an exchange's whole answer. The simulator records it once its last byte
    // is out, which may be a little after the till has read that byte.
    std::string SentReply(size_t exchange) const {
        for (int i = 0; i < 250; ++i) {
            const auto recorded = sim_.Exchanges();
            if (exchange < recorded.size() && !recorded[exchange].reply.empty())
                return recorded[exchange].reply;
            PlatformSleepMs(20);
        }
        ADD_FAILURE() << "exchange " << exchange << " has no answer on record";
        return "";
    }

    TestFolder folder_;
    gateway_sim::Simulator sim_;
};

// The history line's last field: the reference of a success, else the failure's mark.
void ExpectHistoryLine(const std::string& line, const std::string& request,
                       const AbmcsAnswer& answer) {
    const std::vector<std::string> fields = SplitFields(line);
    ASSERT_EQ(fields.size(), 6u) << line;
    char amount[32];
    snprintf(amount, sizeof amount, "%.2f", atof(SplitFields(request).at(1).c_str()) / 100.0);
    EXPECT_EQ(fields[4], amount) << line;
    EXPECT_EQ(fields[5], answer.fields.at(0) == "00" ? answer.fields.at(4) : "交易失败") << line;
}

TEST_P(FaultMatrix, EndsAsTheRulesSay) {
    const Cell& cell = GetParam();
    const FaultRow& fault = kFaults[cell.fault];
    const TypeRow& type = kTypes[cell.type];
    Outcome outcome = fault.outcome[cell.mode];

    const std::string request = Prepare(type);
    const size_t historyBefore = Lines(folder_.HistoryText()).size();
    if (type.markerAtStart) folder_.Write("REVLINE", "");
    for (int i = 0; i < type.faulted; ++i) sim_.QueueFault({FaultKind::kNeverAnswer, 0, "", "", 0});
    sim_.QueueFault(fault.fault);
    sim_.SetArrivalListener(PlantMarker, &folder_);
    AbmcsAnswer answer;
    const double seconds = TimedCall(request, &answer);
    sim_.SetArrivalListener(nullptr, nullptr);
#ifdef _WIN32
    if (fault.orSeenAs != kOutcomes && answer.fields.size() > 0 &&
        answer.fields[0] == type.ends[fault.orSeenAs].code &&
        TypesAtGateway() == type.ends[fault.orSeenAs].types) {
        outcome = fault.orSeenAs;
    }
#endif
    const End& end = type.ends[outcome];
    SCOPED_TRACE(std::string("outcome: ") + kOutcomeNames[outcome]);

    // A well-formed response of the basic layout, whatever came from the gateway.
    EXPECT_EQ(answer.fields.size(), 11u) << answer.response;
    ASSERT_GE(answer.fields.size(), 9u) << answer.response;
    EXPECT_EQ(answer.response.back(), '|');
    EXPECT_LE(answer.response.size(), 321u);
    size_t controlBytes = 0;
    for (const char c : answer.response) controlBytes += static_cast<unsigned char>(c) < 0x20;
    EXPECT_EQ(controlBytes, 0u) << answer.response;

    EXPECT_EQ(answer.status, end.status) << answer.response;
    EXPECT_EQ(answer.fields[0], end.code) << answer.response;
    if (end.message != nullptr) {
        EXPECT_EQ(answer.fields[8], end.message);
    }
    EXPECT_EQ(TypesAtGateway(), end.types);

    const std::vector<std::string> history = Lines(folder_.HistoryText());
    ASSERT_EQ(history.size(), historyBefore + (type.historyLine ? 1 : 0));
    if (type.historyLine) {
        ExpectHistoryLine(history.back(), request, answer);
    }
    EXPECT_EQ(folder_.Exists("REVLINE"), end.markerKept);

    EXPECT_LT(seconds, BoundSeconds(fault.fault, end.types.size(), type.faulted));
    const std::string log = folder_.LogText();
    EXPECT_EQ(log.find(kCode), std::string::npos) << "the payment code in the clear";
    if (cell.host == Host::kTimerSignal) {
        EXPECT_EQ(log.find("Interrupted system call"), std::string::npos);
    }
    if (cell.host == Host::kDialogs) {
        EXPECT_EQ(log.find("progress dialog cannot be shown"), std::string::npos)
            << "the exchanges ran without their dialog";
    }
}

INSTANTIATE_TEST_SUITE_P(Silent, FaultMatrix, testing::ValuesIn(Cells(Host::kSilent)), CellName);
#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Dialogs, FaultMatrix, testing::ValuesIn(Cells(Host::kDialogs)), CellName);
#else
INSTANTIATE_TEST_SUITE_P(TimerSignal, FaultMatrix, testing::ValuesIn(Cells(Host::kTimerSignal)),
                         CellName);
#endif

}  // namespace
