// The simulator seen from the till's side of the wire: requests framed by hand from the
// framing rules, replies read with the platform's socket calls.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <ostream>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gateway_sim/exchange_line.h"
#include "gateway_sim/gateway_sim.h"
#include "gateway_sim/sim_options.h"
#include "gateway_sim/utf8_to_gbk.h"
#include "platform/clock.h"
#include "platform/socket.h"

namespace {

using gateway_sim::Fault;
using gateway_sim::FaultKind;
using gateway_sim::Simulator;
using Members = std::vector<std::pair<std::string, std::string>>;

// A request as the till formats it: one member a line, a tab after each colon.
std::string RequestText(const Members& members) {
    // Names and values go in as they are, without JSON escaping, so a quote or backslash in a
    // value would break the request. No members at all gives "{\n}".
    std::string text = "{";
    for (size_t i = 0; i < members.size(); ++i) {
        text += i == 0 ? "\n\t\"" : ",\n\t\"";
        text += members[i].first + "\":\t\"" + members[i].second + "\"";
    }
    return text + "\n}";
}

// Mode 1 puts a two-byte count, high byte first, before the text, and that count includes the two
// bytes of the "HQ" marker. Any other mode puts six decimal digits before the text and counts the
// text alone. A text of 300 bytes gets the bytes 01 2E (302) in mode 1 and "000300" in mode 0.
std::string Frame(int mode, const std::string& text) {
    if (mode == 1) {
        // The count has to fit sixteen bits, so a mode 1 text can be 65533 bytes long at most; the
        // higher bits of a longer one are dropped by the casts below.
        const size_t count = text.size() + 2;
        // The braces build a string of exactly two characters. A high byte of zero, the usual case
        // for short texts, is kept, where a C string would end at it.
        return std::string{static_cast<char>(count >> 8), static_cast<char>(count & 0xFF)} + "HQ" +
               text;
    }
    char header[16];
    snprintf(header, sizeof header, "%06u", static_cast<unsigned>(text.size()));
    return header + text;
}

// The size of the count alone. The "HQ" marker of a mode 1 request is left out because replies
// carry none.
size_t HeaderSize(int mode) {
    return mode == 1 ? 2 : 6;
}

// The count a reply header announces, or -1 when it is not a header.
long Announced(int mode, const std::string& header) {
    // A header cut short by a close or a timeout ends here. The -1 can never equal a body size, so
    // a caller that compares the two fails without a check of its own.
    if (header.size() != HeaderSize(mode)) return -1;
    // The casts to unsigned char matter for bytes from 0x80 up: 13 88 has to give 19 * 256 + 136 =
    // 5000, not a sum with a negative low byte.
    if (mode == 1)
        return static_cast<unsigned char>(header[0]) * 256 + static_cast<unsigned char>(header[1]);
    // The digits are checked first because atol would accept a sign, leading blanks or a number
    // with letters behind it, and those have to count as a broken header.
    for (char c : header) {
        if (c < '0' || c > '9') return -1;
    }
    return atol(header.c_str());
}

// Flattens the top level of a reply into a map. Text that does not parse becomes a single
// "<error>" member holding that text, so a failed lookup of "respcode" comes with the evidence. If
// a key appears twice, the later value stays.
std::map<std::string, std::string> ParseReply(const std::string& text) {
    std::map<std::string, std::string> members;
    // cJSON stops after the first complete value and ignores what follows it, so trailing bytes
    // are not noticed here. The checks of the announced length against the body size cover those.
    cJSON* root = cJSON_Parse(text.c_str());
    if (root == nullptr) return {{"<error>", "not JSON: " + text}};
    // The root has to be an object, because array elements have no name to serve as a key. Names
    // and values are copied into the map, so the tree can be deleted after the loop.
    for (const cJSON* item = root->child; item != nullptr; item = item->next)
        members[item->string] = cJSON_IsString(item) ? item->valuestring : "<not a string>";
    cJSON_Delete(root);
    return members;
}

// What a read saw: the bytes, and whether the peer then closed or went quiet.
struct Seen {
    // The bytes in order of arrival, with no regard to frames: a header, a body and even a second
    // frame may sit in here together.
    std::string bytes;
    // Set when a receive returns 0, the orderly end of the stream. It stays false after a timeout
    // or a reset, and also when a read stops at its byte limit before it has come to the end.
    bool closed = false;
    bool reset = false;   // the peer reset the connection
    int pieces = 0;       // receive calls that brought data
    uint64_t spanMs = 0;  // from the first piece to the last
};

#ifdef _WIN32
// Compared with what PlatformSocketLastError gives. The C runtime's ECONNRESET on Windows has
// another value than the Winsock error, so the two platforms need separate definitions.
constexpr int kConnectionReset = 10054;  // WSAECONNRESET
#else
constexpr int kConnectionReset = ECONNRESET;
#endif

// One till connection to the simulator on the loopback address. The object owns its socket and
// closes it when it goes out of scope, and a test can close it earlier to play a till that gives
// up. A connect that fails does not throw; it shows in Connected() or in the Send that follows.
class Client {
public:
    explicit Client(uint16_t port) : socket_(PlatformTcpSocket()) {
        // The connect is tried only on a valid handle, and connected_ is true only when both steps
        // worked.
        connected_ = socket_ != kInvalidSocket &&
                     PlatformSocketConnect(socket_, "127.0.0.1", port, 5000) == kConnectOk;
    }
    ~Client() { PlatformSocketClose(socket_); }
    // A copy would hold the same handle, and the second destructor would then close a socket that
    // is already closed or whose number has been given to another connection.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return connected_; }
    // True only if the one send call took every byte. A partial send is reported as a failure and
    // not continued.
    bool Send(const std::string& bytes) {
        return PlatformSocketSend(socket_, bytes.data(), bytes.size()) ==
               static_cast<long>(bytes.size());
    }
    // Reads until `most` bytes are in, the peer closes, or nothing comes for quietMs.
    Seen Read(size_t most, unsigned quietMs) {
        Seen seen;
        // The timeout applies to each receive call and not to the whole read, so every piece that
        // arrives starts the quiet time anew. An answer dripping in at 10 ms a byte can take far
        // longer than quietMs without being cut off.
        PlatformSocketSetReceiveTimeout(socket_, quietMs);
        uint64_t first = 0;
        char buffer[8192];
        while (seen.bytes.size() < most) {
            // Never asks for more than is still wanted, so bytes beyond `most` stay in the socket
            // for the next Read. The fault tests depend on this when they read the header and the
            // body in two calls.
            const size_t want = std::min(sizeof buffer, most - seen.bytes.size());
            const long got = PlatformSocketReceive(socket_, buffer, want);
            // Zero is an orderly close; a negative result is a timeout or an error. The error code
            // has to be fetched right here, before another socket call can replace it. A timeout
            // sets neither flag.
            if (got <= 0) {
                seen.closed = got == 0;
                seen.reset = got < 0 && PlatformSocketLastError() == kConnectionReset;
                break;
            }
            const uint64_t now = PlatformFileTimeMs();
            // The count before the increment is 0 for the first piece only, and that piece starts
            // the clock. Pieces at 1000, 1010 and 1030 ms give three pieces and a span of 30; a
            // single piece gives a span of 0.
            if (seen.pieces++ == 0) first = now;
            seen.spanMs = now - first;
            seen.bytes.append(buffer, static_cast<size_t>(got));
        }
        return seen;
    }
    void Close() {
        // The handle is invalidated after the close so that the destructor, which closes whatever
        // is stored, cannot hit a newer socket that was given the same number.
        PlatformSocketClose(socket_);
        socket_ = kInvalidSocket;
    }

private:
    SocketHandle socket_;
    bool connected_ = false;
};

// Generous: only a broken simulator makes a test wait this long.
constexpr unsigned kPatienceMs = 5000;
// How long "nothing comes" is watched for.
constexpr unsigned kQuietMs = 300;

// One whole exchange; the reply text after the header has been checked against it.
std::string Roundtrip(uint16_t port, int mode, const std::string& text) {
    // Opens a connection of its own for each request, since the simulator closes after its answer.
    // The checks are EXPECT and not ASSERT because an ASSERT needs a function that returns void;
    // after a failure the caller still gets whatever text there was.
    Client client(port);
    EXPECT_TRUE(client.Connected());
    EXPECT_TRUE(client.Send(Frame(mode, text)));
    // The limit of 1048576 bytes lies above the largest mode 0 frame, 999999 + 6 bytes, so the
    // read ends with the close and not with the limit. A simulator that kept the connection open
    // would cost the whole patience time and fail the next line.
    const Seen seen = client.Read(1 << 20, kPatienceMs);
    EXPECT_TRUE(seen.closed) << "the simulator keeps the connection after its answer";
    const std::string header = seen.bytes.substr(0, HeaderSize(mode));
    // Cuts at the length of the header actually received, not at HeaderSize. With a reply of three
    // bytes the body is then empty, where a cut at six would throw.
    const std::string body = seen.bytes.substr(header.size());
    EXPECT_EQ(Announced(mode, header), static_cast<long>(body.size()));
    return body;
}

// Today's local date as eight digits, zero padded: 7 March 2024 gives "20240307".
std::string NowDate() {
    LocalTime now;
    PlatformLocalTime(&now);
    char text[16];
    snprintf(text, sizeof text, "%04d%02d%02d", now.year, now.month, now.day);
    return text;
}

// ---- bank mode -------------------------------------------------------------------------

// Values may name a member of an earlier step's reply as {N.key}. Expected values also
// take "*" (present, not empty), "#N" (exactly N digits), "-" (absent) and "!value" (not
// that value).
struct Step {
    // Placeholders in the values are filled in just before the request is sent, so they can name
    // replies of earlier steps only.
    Members request;
    // Checked by ExpectMember like any other member, so the special forms work here too, but it is
    // not passed through Resolve.
    std::string respCode;
    // Lists only what the step cares about; other members of the reply go unchecked.
    Members expect;
};

struct Scenario {
    // Doubles as the GoogleTest name of the case, so it has to be unique and made of letters,
    // digits and underscores.
    const char* name;
    std::vector<Step> steps;
};

// GoogleTest finds this by argument-dependent lookup, which is why it stands in the same namespace
// as Scenario. Without it a failure would show the struct as a dump of bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

std::string Resolve(const std::string& value,
                    const std::vector<std::map<std::string, std::string>>& replies) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A brace that is never closed is treated as ordinary text.
        const size_t close = value.find('}', i);
        if (value[i] != '{' || close == std::string::npos) {
            out += value[i];
            continue;
        }
        // For "{0.orderid}" this is "0.orderid": the part before the dot is the step, counted from
        // 0, and the part behind it is the key.
        const std::string ref = value.substr(i + 1, close - i - 1);
        const size_t dot = ref.find('.');
        const size_t step = static_cast<size_t>(atoi(ref.substr(0, dot).c_str()));
        // EXPECT records the failure and goes on, so the condition below is still needed to keep
        // the index in range. A reference that leads nowhere adds nothing to the result.
        EXPECT_LT(step, replies.size()) << value;
        if (step < replies.size()) {
            const auto found = replies[step].find(ref.substr(dot + 1));
            EXPECT_NE(found, replies[step].end()) << value;
            if (found != replies[step].end()) out += found->second;
        }
        // Stands on the closing brace, and the loop's own increment then steps past it.
        i = close;
    }
    return out;
}

void ExpectMember(const std::map<std::string, std::string>& reply, const std::string& key,
                  const std::string& expected) {
    // Absence is settled first, because every other form needs the member to exist. That includes
    // "!value": a missing member fails it and does not count as different.
    const auto found = reply.find(key);
    if (expected == "-") {
        EXPECT_EQ(found, reply.end()) << key << " should be absent";
        return;
    }
    // Leaves this function only. The caller carries on with its remaining members, so one run
    // shows all the mismatches of a reply.
    ASSERT_NE(found, reply.end()) << key << " is missing";
    const std::string& actual = found->second;
    // The first character selects the form, so an exact value that starts with '#' or '!' cannot
    // be asked for. An empty expected string matches none of the forms, since its first character
    // reads as '\0', and is compared exactly.
    if (expected == "*") {
        EXPECT_FALSE(actual.empty()) << key;
    } else if (expected[0] == '#') {
        // "#12" asks for a length of 12, and the next check asks that no character is outside 0 to
        // 9. Leading zeros are therefore fine, as the values are compared as text and not as
        // numbers.
        EXPECT_EQ(actual.size(), static_cast<size_t>(atoi(expected.c_str() + 1))) << key;
        EXPECT_EQ(actual.find_first_not_of("0123456789"), std::string::npos) << key << actual;
    } else if (expected[0] == '!') {
        EXPECT_NE(actual, expected.substr(1)) << key;
    } else {
        EXPECT_EQ(actual, expected) << key;
    }
}

class BankScenario : public testing::TestWithParam<Scenario> {};

TEST_P(BankScenario, AnswersEachStep) {
    // Every scenario gets a simulator of its own with an empty bank, in mode 0. The settlement
    // totals and the "no such transaction" steps hold only because no other scenario's payments
    // are in the books.
    Simulator simulator(0);
    ASSERT_TRUE(simulator.Start());
    std::vector<std::map<std::string, std::string>> replies;
    for (size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        Members request;
        for (const auto& member : step.request)
            request.emplace_back(member.first, Resolve(member.second, replies));
        // The reply is stored before the expectations are resolved, so an expected value may refer
        // to the reply it checks. The order scenario does so: in step 0 the url has to contain
        // {0.orderid}.
        replies.push_back(ParseReply(Roundtrip(simulator.Port(), 0, RequestText(request))));
        const auto& reply = replies.back();
        ExpectMember(reply, "respcode", step.respCode);
        for (const auto& member : step.expect)
            ExpectMember(reply, member.first, Resolve(member.second, replies));
    }
}

// The two accepted lengths, 18 and 19 digits. A reversal names its payment by code and amount, so
// which of the two a payment uses also decides which reversals can match it.
const char kCode18[] = "134567890123456789";
const char kCode19[] = "2845678901234567890";

// A payment's reply, checked once here so that the scenarios need not repeat it.
const Members kPaymentReply = {
    {"result", "交易成功"},
    {"transname", "消费"},
    {"qmxtraceno", "#6"},
    {"qmxbatchno", "000001"},
    {"qmxvoucherno", "#6"},
    {"rrn", "#12"},
    {"merchant_code", gateway_sim::kMerchantCode},
    {"terminal_code", gateway_sim::kTerminalCode},
    {"orderid", "*"},
    {"transdate", "#8"},
    {"transtime", "#6"},
};

// Appends without replacing. If both lists hold the same key, both entries are checked against the
// reply and both have to hold. The base is taken by value, so kPaymentReply itself stays as it is.
Members With(Members base, const Members& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// A payment step that has to succeed. The reply is expected to repeat the amount character for
// character in three members, which is why the callers write it with two decimals. Tests that need
// only the request take its `request` part.
Step Pay(const char* channel, const char* amount, const char* code = kCode18) {
    return {{{"channelno", channel}, {"transtype", "1"}, {"amount", amount}, {"auth_code", code}},
            "00",
            With(kPaymentReply, {{"channelno", channel},
                                 {"amount", amount},
                                 {"payamount", amount},
                                 {"totalamount", amount}})};
}

// As long as a real order number, but belonging to no payment, so that a lookup fails for want of
// a match and not for its form. It has to stay defined above kScenarios, which copies it at
// start-up in order of definition; the same goes for kPaymentReply.
const std::string kUnknownOrder = "20990101000000999999";

const Scenario kScenarios[] = {
    {"PaymentThenQuery",
     {
         {{{"channelno", "2"},
           {"transtype", "1"},
           {"countno", "999C01"},
           {"cashierid", "0007"},
           {"amount", "12.50"},
           {"auth_code", kCode18}},
          "00",
          With(kPaymentReply, {{"channelno", "2"},
                               {"amount", "12.50"},
                               {"payamount", "12.50"},
                               {"totalamount", "12.50"},
                               {"countno", "999C01"},
                               {"cashierid", "0007"},
                               {"refundorderid", "-"}})},
         {{{"channelno", "2"}, {"transtype", "8"}, {"rrn", "{0.rrn}"}},
          "00",
          {{"origtranstype", "1"},
           {"channelno", "2"},
           {"orderid", "{0.orderid}"},
           {"qmxtraceno", "{0.qmxtraceno}"},
           {"qmxvoucherno", "{0.qmxvoucherno}"},
           {"transdate", "{0.transdate}"},
           {"transtime", "{0.transtime}"},
           {"payamount", "12.50"}}},
         {{{"channelno", "0"}, {"transtype", "8"}, {"orderid", "{0.orderid}"}},
          "00",
          {{"origtranstype", "1"}, {"channelno", "2"}, {"rrn", "{0.rrn}"}}},
         {{{"channelno", "2"}, {"transtype", "8"}, {"rrn", "999999999999"}},
          "25",
          {{"result", "原交易不存在"}}},
         {{{"channelno", "2"}, {"transtype", "8"}}, "30", {{"result", "缺少原交易信息"}}},
         // A second payment gets numbers of its own.
         {Pay("1", "1.00", kCode19).request,
          "00",
          {{"orderid", "!{0.orderid}"},
           {"rrn", "!{0.rrn}"},
           {"qmxtraceno", "!{0.qmxtraceno}"},
           {"qmxvoucherno", "!{0.qmxvoucherno}"}}},
     }},
    {"PartialRefundsUpToThePayment",
     {
         Pay("1", "10.00"),
         {{{"channelno", "1"}, {"transtype", "5"}, {"amount", "4.00"}, {"orderid", "{0.orderid}"}},
          "00",
          {{"result", "退货成功"},
           {"transname", "退货"},
           {"refundorderid", "*"},
           {"orderid", "{0.orderid}"},
           {"origorderid", "{0.orderid}"},
           {"rrn", "!{0.rrn}"},
           {"amount", "4.00"},
           {"payamount", "4.00"},
           {"totalamount", "10.00"},
           {"refundamount", "4.00"}}},
         {{{"channelno", "1"}, {"transtype", "5"}, {"amount", "6.01"}, {"orderid", "{0.orderid}"}},
          "61",
          {{"result", "退款金额超过可退金额"}, {"refundorderid", "-"}}},
         // The till enters a twenty-digit order number as the payment voucher.
         {{{"channelno", "1"},
           {"transtype", "5"},
           {"amount", "6.00"},
           {"payvoucher", "{0.orderid}"}},
          "00",
          {{"refundorderid", "!{1.refundorderid}"},
           {"payamount", "6.00"},
           {"refundamount", "10.00"}}},
         {{{"channelno", "1"}, {"transtype", "5"}, {"amount", "0.01"}, {"rrn", "{0.rrn}"}},
          "61",
          {{"result", "退款金额超过可退金额"}}},
         {{{"channelno", "1"}, {"transtype", "6"}, {"orderid", "{0.orderid}"}},
          "00",
          {{"refundorderid", "{3.refundorderid}"},
           {"rrn", "{3.rrn}"},
           {"payamount", "6.00"},
           {"refundamount", "10.00"}}},
         {{{"channelno", "1"}, {"transtype", "8"}, {"orderid", "{1.refundorderid}"}},
          "00",
          {{"origtranstype", "5"}, {"payamount", "4.00"}, {"origorderid", "{0.orderid}"}}},
         {{{"channelno", "1"}, {"transtype", "5"}, {"amount", "1.00"}, {"orderid", kUnknownOrder}},
          "25",
          {{"result", "原交易不存在"}}},
         {{{"channelno", "1"}, {"transtype", "5"}, {"amount", "1.00"}},
          "30",
          {{"result", "缺少原交易信息"}}},
         {{{"channelno", "1"}, {"transtype", "5"}, {"amount", "1.5.0"}, {"orderid", "{0.orderid}"}},
          "13",
          {{"result", "交易金额无效"}}},
     }},
    {"RefundStatusWithoutARefund",
     {
         Pay("3", "2.00"),
         {{{"channelno", "3"}, {"transtype", "6"}, {"payvoucher", "{0.orderid}"}},
          "25",
          {{"result", "无退款记录"}}},
         {{{"channelno", "3"}, {"transtype", "6"}, {"orderid", kUnknownOrder}},
          "25",
          {{"result", "原交易不存在"}}},
     }},
    {"VoidOnceOnly",
     {
         Pay("4", "8.00"),
         {{{"channelno", "4"},
           {"transtype", "10"},
           {"amount", "8.00"},
           {"qmxvoucherno", "{0.qmxvoucherno}"}},
          "00",
          {{"result", "撤销成功"},
           {"transname", "撤销"},
           {"orderid", "{0.orderid}"},
           {"rrn", "!{0.rrn}"},
           {"payamount", "8.00"}}},
         {{{"channelno", "4"}, {"transtype", "10"}, {"amount", "8.00"}, {"orderid", "{0.orderid}"}},
          "12",
          {{"result", "原交易已撤销"}}},
         {{{"channelno", "4"}, {"transtype", "5"}, {"amount", "1.00"}, {"orderid", "{0.orderid}"}},
          "12",
          {{"result", "原交易已撤销"}}},
         {{{"channelno", "4"}, {"transtype", "10"}, {"amount", "8.00"}, {"rrn", "999999999999"}},
          "25",
          {{"result", "原交易不存在"}}},
         // Step 5: a refunded payment cannot be voided any more.
         Pay("2", "5.00"),
         {{{"channelno", "2"}, {"transtype", "5"}, {"amount", "1.00"}, {"rrn", "{5.rrn}"}},
          "00",
          {}},
         {{{"channelno", "2"}, {"transtype", "10"}, {"amount", "5.00"}, {"rrn", "{5.rrn}"}},
          "12",
          {{"result", "原交易已退货，不能撤销"}}},
         {{{"channelno", "2"}, {"transtype", "9"}},
          "00",
          {{"origtranstype", "5"}, {"refundorderid", "{6.refundorderid}"}}},
         {{{"channelno", "2"}, {"transtype", "8"}, {"rrn", "{1.rrn}"}},
          "00",
          {{"origtranstype", "10"}, {"channelno", "4"}}},
     }},
    // A till sends up to three reversals of the one payment whose answer it lost: the later
    // ones close nothing more, and above all not an earlier payment of the same code and
    // amount that the till holds as paid.
    {"RepeatedReversalsReverseOnlyTheLatestPayment",
     {
         Pay("1", "12.50"),
         Pay("1", "12.50"),
         {{{"channelno", "1"}, {"transtype", "2"}, {"amount", "12.50"}, {"auth_code", kCode18}},
          "00",
          {{"result", "冲正成功"}, {"rrn", "{1.rrn}"}}},
         {{{"channelno", "1"}, {"transtype", "2"}, {"amount", "12.50"}, {"auth_code", kCode18}},
          "00",
          {{"result", "冲正成功"}, {"orderid", "-"}}},
         {{{"channelno", "1"}, {"transtype", "2"}, {"amount", "12.50"}, {"auth_code", kCode18}},
          "00",
          {{"orderid", "-"}}},
         {{{"channelno", "1"}, {"transtype", "8"}, {"rrn", "{0.rrn}"}}, "00", {{"rrn", "{0.rrn}"}}},
         {{{"channelno", "1"}, {"transtype", "8"}, {"rrn", "{1.rrn}"}},
          "12",
          {{"result", "原交易已冲正"}}},
         {{{"channelno", "1"}, {"transtype", "9"}}, "00", {{"rrn", "{0.rrn}"}}},
     }},
    // A gateway tells a voided payment apart: its query says so, and the reprint shows the
    // void (whose reference the host holds from the void's answer), not the payment.
    {"AVoidedPaymentReadsAsVoided",
     {
         Pay("1", "12.50"),
         {{{"channelno", "1"}, {"transtype", "10"}, {"amount", "12.50"}, {"rrn", "{0.rrn}"}},
          "00",
          {{"result", "撤销成功"}, {"rrn", "!{0.rrn}"}}},
         {{{"channelno", "1"}, {"transtype", "8"}, {"rrn", "{0.rrn}"}},
          "12",
          {{"result", "原交易已撤销"}}},
         {{{"channelno", "1"}, {"transtype", "8"}, {"orderid", "{0.orderid}"}},
          "12",
          {{"result", "原交易已撤销"}}},
         {{{"channelno", "1"}, {"transtype", "8"}, {"rrn", "{1.rrn}"}},
          "00",
          {{"origtranstype", "10"}, {"payamount", "12.50"}}},
         {{{"channelno", "1"}, {"transtype", "9"}},
          "00",
          {{"origtranstype", "10"}, {"rrn", "{1.rrn}"}, {"payamount", "12.50"}}},
     }},
    {"ReversalClosesThePayment",
     {
         {{{"channelno", "2"}, {"transtype", "9"}}, "25", {{"result", "无可重打印的交易"}}},
         Pay("2", "3.00"),
         {{{"channelno", "2"}, {"transtype", "2"}, {"amount", "3.00"}, {"auth_code", kCode18}},
          "00",
          {{"result", "冲正成功"}, {"orderid", "{1.orderid}"}}},
         {{{"channelno", "2"}, {"transtype", "5"}, {"amount", "1.00"}, {"orderid", "{1.orderid}"}},
          "12",
          {{"result", "原交易已冲正"}}},
         {{{"channelno", "2"}, {"transtype", "8"}, {"rrn", "{1.rrn}"}},
          "12",
          {{"result", "原交易已冲正"}}},
         // Nothing left to reverse: still success, the order is closed either way.
         {{{"channelno", "2"}, {"transtype", "2"}, {"amount", "3.00"}, {"auth_code", kCode18}},
          "00",
          {{"result", "冲正成功"}, {"orderid", "-"}}},
         {{{"channelno", "2"}, {"transtype", "9"}}, "25", {}},
     }},
    {"SettlementOfTheDay",
     {
         Pay("1", "10.00"),  // 0 Alipay
         Pay("2", "20.00"),  // 1 WeChat Pay
         {{{"channelno", "2"}, {"transtype", "5"}, {"amount", "5.00"}, {"orderid", "{1.orderid}"}},
          "00",
          {}},
         {{{"channelno", "1"}, {"transtype", "5"}, {"amount", "0.50"}, {"orderid", "{0.orderid}"}},
          "00",
          {}},
         Pay("4", "7.00"),  // 4 UnionPay QuickPass, voided
         {{{"channelno", "4"}, {"transtype", "10"}, {"amount", "7.00"}, {"orderid", "{4.orderid}"}},
          "00",
          {}},
         Pay("2", "3.00", kCode19),  // 6 WeChat Pay, voided
         {{{"channelno", "2"}, {"transtype", "10"}, {"amount", "3.00"}, {"rrn", "{6.rrn}"}},
          "00",
          {}},
         Pay("3", "1.00"),  // 8 QQ Wallet, reversed
         {{{"channelno", "3"}, {"transtype", "2"}, {"amount", "1.00"}, {"auth_code", kCode18}},
          "00",
          {{"orderid", "{8.orderid}"}}},
         Pay("3", "2.50"),
         {{{"channelno", "0"}, {"transtype", "12"}},
          "00",
          {{"result", "结算成功"},
           {"merchant_code", gateway_sim::kMerchantCode},
           {"terminal_code", gateway_sim::kTerminalCode},
           // Pairs: WeChat Pay payments, WeChat Pay voids (not printed), WeChat Pay refunds,
           // Alipay payments, QuickPass voids, Alipay refunds, QQ Wallet payments, QQ Wallet
           // voids, QQ Wallet refunds, QuickPass payments, Alipay voids, QuickPass refunds.
           {"settleinfo",
            "2 23.00 1 3.00 1 5.00 1 10.00 1 7.00 1 0.50 1 2.50 0 0.00 0 0.00 1 7.00 0 0.00 "
            "0 0.00"}}},
     }},
    {"SettlementOfAnEmptyDay",
     {
         {{{"channelno", "0"}, {"transtype", "12"}},
          "00",
          {{"settleinfo",
            "0 0.00 0 0.00 0 0.00 0 0.00 0 0.00 0 0.00 0 0.00 0 0.00 0 0.00 0 0.00 0 0.00 "
            "0 0.00"}}},
     }},
    {"OrdersAndOtherTypes",
     {
         {{{"channelno", "2"}, {"transtype", "3"}, {"amount", "1.00"}},
          "00",
          {{"orderid", "*"}, {"url", "https://pay.example/qr/{0.orderid}"}, {"amount", "1.00"}}},
         {{{"channelno", "2"}, {"transtype", "4"}, {"amount", "1.00"}, {"orderid", "ORD-42"}},
          "00",
          {{"orderid", "ORD-42"}, {"url", "https://pay.example/qr/ORD-42"}}},
         {{{"channelno", "2"}, {"transtype", "4"}, {"amount", "1.00"}, {"orderid", ""}},
          "30",
          {{"result", "缺少订单号"}}},
         {{{"channelno", "2"}, {"transtype", "7"}},
          "00",
          {{"result", "交易成功"}, {"transdate", NowDate()}}},
         // The local acknowledgement never reaches a gateway.
         {{{"channelno", "2"}, {"transtype", "11"}}, "40", {{"result", "不支持的交易类型"}}},
         {{{"channelno", "2"}, {"transtype", "99"}}, "40", {{"result", "不支持的交易类型"}}},
         {{{"channelno", "2"}}, "40", {}},
     }},
};

// Each scenario becomes a test of its own, and the last argument names it after the scenario and
// not after its index, so a failure or a filter shows which one it is.
INSTANTIATE_TEST_SUITE_P(Bank, BankScenario, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

TEST(BankPayment, RefusesBadPaymentCodesAndAmounts) {
    // Codes are tried on both sides of the accepted lengths: 17 and 20 digits fail with 14, 18 and
    // 19 pass. Amounts may have no, one or two decimals; zero, a third decimal, a sign or letters
    // fail with 13. Each row breaks one thing only, so the response code shows which check refused
    // it.
    const struct {
        const char* name;
        const char* amount;
        const char* authCode;
        const char* respCode;
    } kRows[] = {
        {"18 digits", "0.01", kCode18, "00"},
        {"19 digits", "99999.99", kCode19, "00"},
        {"whole yuan", "12", kCode18, "00"},
        {"one decimal", "12.5", kCode18, "00"},
        {"17 digits: too short", "1.00", "13456789012345678", "14"},
        {"20 digits: too long", "1.00", "13456789012345678901", "14"},
        {"a letter among the digits", "1.00", "13456789012345678X", "14"},
        {"no code at all", "1.00", "", "14"},
        {"zero is no payment", "0.00", kCode18, "13"},
        {"three decimals", "1.005", kCode18, "13"},
        {"a sign", "-1.00", kCode18, "13"},
        {"not a number", "abc", kCode18, "13"},
    };
    Simulator simulator(0);
    ASSERT_TRUE(simulator.Start());
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        // The rows share one simulator, so payments accepted earlier are still in its books; no
        // row depends on them. An empty code is sent as an empty member and is not left out.
        const auto reply = ParseReply(Roundtrip(simulator.Port(), 0,
                                                RequestText({{"channelno", "1"},
                                                             {"transtype", "1"},
                                                             {"amount", row.amount},
                                                             {"auth_code", row.authCode}})));
        ExpectMember(reply, "respcode", row.respCode);
        ExpectMember(reply, "result", "*");
        // A refused payment must not hand out an order number that the till could later try to
        // refund. The std::string makes this a comparison of text; two plain char pointers would
        // compare addresses.
        if (std::string(row.respCode) != "00") ExpectMember(reply, "orderid", "-");
    }
}

TEST(BankPayment, ResetForgetsTheDay) {
    Simulator simulator(0);
    ASSERT_TRUE(simulator.Start());
    // The reference number has to come from a real payment, so that code 25 below can only mean
    // the payment was forgotten. If the payment failed, at() throws on the missing member and the
    // test fails there.
    const auto paid =
        ParseReply(Roundtrip(simulator.Port(), 0, RequestText(Pay("1", "1.00").request)));
    // Done on the running simulator: the same port goes on answering, only with empty books.
    simulator.ResetBank();
    const auto queried = ParseReply(
        Roundtrip(simulator.Port(), 0,
                  RequestText({{"channelno", "1"}, {"transtype", "8"}, {"rrn", paid.at("rrn")}})));
    EXPECT_EQ(queried.at("respcode"), "25");
}

// ---- framing -----------------------------------------------------------------------------

class Framing : public testing::TestWithParam<int> {};

TEST_P(Framing, RecordsTheRequestAndFramesTheReply) {
    const int mode = GetParam();
    Simulator simulator(mode);
    ASSERT_TRUE(simulator.Start());
    const std::string text = RequestText({{"channelno", "1"}, {"transtype", "7"}});
    const std::string frame = Frame(mode, text);
    // Sends and reads without Roundtrip because the test needs the exact frame it sent, to compare
    // it with the recorded one.
    Client client(simulator.Port());
    ASSERT_TRUE(client.Send(frame));
    const Seen seen = client.Read(1 << 20, kPatienceMs);
    ASSERT_TRUE(seen.closed);
    const std::string header = seen.bytes.substr(0, HeaderSize(mode));
    const std::string body = seen.bytes.substr(header.size());
    EXPECT_EQ(Announced(mode, header), static_cast<long>(body.size()));
    // No marker in this direction: the text starts right behind the count.
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body[0], '{');
    EXPECT_EQ(ParseReply(body).at("respcode"), "00");

    // Read right after the close was seen, with no waiting, so the simulator has to record an
    // answered exchange before it closes the connection.
    const auto exchanges = simulator.Exchanges();
    ASSERT_EQ(exchanges.size(), 1u);
    // The record keeps the frame with its header and marker, while the request and the reply are
    // the bare texts without them.
    EXPECT_EQ(exchanges[0].frame, frame);
    EXPECT_EQ(exchanges[0].request, text);
    EXPECT_EQ(exchanges[0].transType, 7);
    EXPECT_EQ(exchanges[0].respCode, "00");
    EXPECT_EQ(exchanges[0].reply, body);
}

// Wire images written out by hand: a 41-byte body behind each mode's header.
TEST_P(Framing, HeaderBytesOfAKnownReply) {
    const int mode = GetParam();
    Simulator simulator(mode);
    ASSERT_TRUE(simulator.Start());
    // Queued before the request is sent, because a fault applies to the next request the simulator
    // takes.
    simulator.QueueFault({FaultKind::kNotJson, 0, "", ""});
    Client client(simulator.Port());
    ASSERT_TRUE(client.Send(Frame(mode, RequestText({{"channelno", "1"}, {"transtype", "7"}}))));
    const std::string body = "<html><body>502 Bad Gateway</body></html>";
    // Guards the hand-written headers below: should the text change, this fails first and points
    // at the literals. 41 is 0x29, hence "000041" and the bytes 00 29.
    ASSERT_EQ(body.size(), 41u);
    // The explicit length is needed because the first byte is zero and would otherwise end the
    // literal at once.
    const std::string header = mode == 0 ? std::string("000041") : std::string("\x00\x29", 2);
    EXPECT_EQ(client.Read(1 << 20, kPatienceMs).bytes, header + body);
}

TEST_P(Framing, DropsFramesItCannotRead) {
    const int mode = GetParam();
    // Each frame is wrong in one respect. In the marker row the count is right, 2 + 7 = 9 bytes,
    // so only the "XX" can be the reason to drop it. The two cut frames announce 500 and 256 bytes
    // and bring only a few.
    const struct {
        const char* name;
        int mode;  // the row applies to this mode only
        std::string frame;
        bool tillLeaves;  // the till closes its side after sending; else the simulator must
    } kRows[] = {
        {"six characters that are no number", 0, "00a010", false},
        {"a count of less than the marker", 1, std::string("\x00\x01", 2), false},
        {"the marker missing", 1, std::string("\x00\x09", 2) + "XX{\"a\":1}", false},
        {"the till leaves inside the body", 0, "000500{\"transtype\":", true},
        {"the till leaves inside the body", 1, std::string("\x01\x00", 2) + "HQ{", true},
    };
    Simulator simulator(mode);
    ASSERT_TRUE(simulator.Start());
    for (const auto& row : kRows) {
        if (row.mode != mode) continue;
        SCOPED_TRACE(row.name);
        // The rows share one simulator, so the list is emptied for the exactly-one check below to
        // speak of this row alone.
        simulator.ClearExchanges();
        Client client(simulator.Port());
        ASSERT_TRUE(client.Send(row.frame));
        if (row.tillLeaves) {
            // With a valid header and a body still to come, the simulator has reason to wait.
            // Closing the till's side is what tells it that the rest will not arrive.
            client.Close();
        } else {
            // Nothing may be sent back: an answer to a frame that could not be read would be an
            // answer to an unknown request.
            const Seen seen = client.Read(1 << 20, kPatienceMs);
            EXPECT_EQ(seen.bytes, "");
            EXPECT_TRUE(seen.closed);
        }
        // Recorded once the simulator has let go of the connection.
        std::vector<gateway_sim::Exchange> exchanges;
        // Polls for up to 250 * 20 ms, five seconds. When the till has closed its own side there
        // is no close left for it to observe, so the record can only be waited for.
        for (int i = 0; i < 250 && exchanges.empty(); ++i) {
            PlatformSleepMs(20);
            exchanges = simulator.Exchanges();
        }
        ASSERT_EQ(exchanges.size(), 1u);
        // What had arrived is kept even though the frame was useless, and the empty response code
        // marks the exchange as not answered.
        EXPECT_EQ(exchanges[0].frame, row.frame);
        EXPECT_EQ(exchanges[0].respCode, "");
    }
}

TEST_P(Framing, AnswersARequestThatIsNotJson) {
    const int mode = GetParam();
    Simulator simulator(mode);
    ASSERT_TRUE(simulator.Start());
    // The frame is in order and only its text is not JSON. Unlike a broken frame, this gets a
    // regular answer with code 30, because the simulator knows where the request ended.
    const auto reply = ParseReply(Roundtrip(simulator.Port(), mode, "transtype=1"));
    EXPECT_EQ(reply.at("respcode"), "30");
    EXPECT_EQ(reply.at("result"), "请求报文格式错误");
}

// No name function is given, so GoogleTest names the cases by index, and here the index is the
// same as the mode.
INSTANTIATE_TEST_SUITE_P(Modes, Framing, testing::Values(0, 1));

// ---- faults ------------------------------------------------------------------------------

// What the till sees: the header, what follows it within the quiet time, and whether the
// simulator closed the connection.
struct Observed {
    int mode;
    // Shorter than HeaderSize when the simulator closed or went quiet before it had sent a whole
    // header.
    std::string header;
    // Stays empty when no complete header came, since the test then does not read on.
    std::string body;
    bool closed;
};

struct FaultRow {
    const char* name;
    // The values stand for the kind, the delay in milliseconds, the response code, the result text
    // and a number of bytes. Rows that stop before the last leave it at its default.
    Fault fault;
    // A plain function pointer, which a lambda can become only as long as it captures nothing. All
    // a check needs therefore has to be in its argument.
    void (*check)(const Observed&);
};

void PrintTo(const FaultRow& row, std::ostream* out) {
    *out << row.name;
}

// No byte at all is common to two faults. What tells them apart is whether the connection was
// closed or is still held open, so the caller has to say which.
void ExpectNothing(const Observed& seen, bool closed) {
    EXPECT_EQ(seen.header, "");
    EXPECT_EQ(seen.body, "");
    EXPECT_EQ(seen.closed, closed);
}

// The row names become part of the test names and follow the same rules as scenario names. A row
// that expects the connection to stay open can only show that no close came within the quiet time.
const FaultRow kFaultRows[] = {
    {"Bank",
     {FaultKind::kNone, 0, "", ""},
     [](const Observed& seen) {
         EXPECT_EQ(Announced(seen.mode, seen.header), static_cast<long>(seen.body.size()));
         EXPECT_EQ(ParseReply(seen.body)["respcode"], "00");
         EXPECT_TRUE(seen.closed);
     }},
    {"NeverAnswer",
     {FaultKind::kNeverAnswer, 0, "", ""},
     [](const Observed& seen) { ExpectNothing(seen, false); }},
    {"CloseWithoutAnswer",
     {FaultKind::kCloseWithoutAnswer, 0, "", ""},
     [](const Observed& seen) { ExpectNothing(seen, true); }},
    {"HeaderOnly",
     {FaultKind::kHeaderOnly, 0, "", ""},
     [](const Observed& seen) {
         // The till is promised a body and gets none, on a connection that stays open. Only a
         // timeout of its own can get it out of this.
         EXPECT_GT(Announced(seen.mode, seen.header), 0);
         EXPECT_EQ(seen.body, "");
         EXPECT_FALSE(seen.closed);
     }},
    {"ShortBody",
     {FaultKind::kShortBody, 0, "", ""},
     [](const Observed& seen) {
         // At least one byte but fewer than announced, so the till is stuck inside the body and
         // not in front of it.
         EXPECT_GT(seen.body.size(), 0u);
         EXPECT_LT(static_cast<long>(seen.body.size()), Announced(seen.mode, seen.header));
         EXPECT_FALSE(seen.closed);
     }},
    {"NotJson",
     {FaultKind::kNotJson, 0, "", ""},
     [](const Observed& seen) {
         EXPECT_EQ(Announced(seen.mode, seen.header), static_cast<long>(seen.body.size()));
         // A null result means there is no tree to free. The length check above it matters as
         // much: the frame is correct and only its content is not JSON.
         EXPECT_EQ(cJSON_Parse(seen.body.c_str()), nullptr);
         EXPECT_TRUE(seen.closed);
     }},
    {"OversizedLength",
     {FaultKind::kOversizedLength, 0, "", ""},
     [](const Observed& seen) {
         // 5000 is 0x1388, so mode 1 has to show the bytes 13 88. Neither is zero, so the literal
         // needs no explicit length.
         EXPECT_EQ(seen.header, seen.mode == 0 ? std::string("005000") : std::string("\x13\x88"));
         EXPECT_LE(seen.body.size(), 5000u);
         EXPECT_TRUE(seen.closed);
     }},
    {"RawBody",
     {FaultKind::kRaw, 0, "", "[\"00\"]"},
     [](const Observed& seen) {
         // The raw text is six bytes long. It is valid JSON but an array, so it is compared as
         // text and not passed to ParseReply, which needs named members.
         EXPECT_EQ(Announced(seen.mode, seen.header), 6);
         EXPECT_EQ(seen.body, "[\"00\"]");
         EXPECT_TRUE(seen.closed);
     }},
    {"RawEmptyBody",
     {FaultKind::kRaw, 0, "", ""},
     [](const Observed& seen) {
         // A complete frame with nothing in it: a count of zero, which differs from the -1 that
         // Announced gives for a missing header.
         EXPECT_EQ(Announced(seen.mode, seen.header), 0);
         EXPECT_EQ(seen.body, "");
         EXPECT_TRUE(seen.closed);
     }},
    {"Reply",
     {FaultKind::kReply, 0, "05", "余额不足"},
     [](const Observed& seen) {
         EXPECT_EQ(Announced(seen.mode, seen.header), static_cast<long>(seen.body.size()));
         // Not const, because the [] lookups below add an empty value for a missing member. A
         // missing one then fails its comparison and does not throw.
         auto reply = ParseReply(seen.body);
         EXPECT_EQ(reply["respcode"], "05");
         EXPECT_EQ(reply["result"], "余额不足");
         // The channel comes from the request, which pays on channel 2, so a scripted reply still
         // refers to the request it answers.
         EXPECT_EQ(reply["channelno"], "2");
         EXPECT_TRUE(seen.closed);
     }},
};

class Faults : public testing::TestWithParam<std::tuple<int, FaultRow>> {};

TEST_P(Faults, SeenFromTheTill) {
    const int mode = std::get<0>(GetParam());
    const FaultRow& row = std::get<1>(GetParam());
    Simulator simulator(mode);
    ASSERT_TRUE(simulator.Start());
    // One fault is queued for two requests. The first has to meet it, and the request at the end
    // has to find the queue empty.
    simulator.QueueFault(row.fault);
    Client client(simulator.Port());
    ASSERT_TRUE(client.Send(Frame(mode, RequestText(Pay("2", "1.00").request))));
    Observed seen{mode, "", "", false};
    // Stops as soon as the header is complete, so it cannot notice a close that comes right behind
    // it. The body read below finds that one, as it must for RawEmptyBody. The short quiet time
    // keeps the rows that never answer from taking the full patience time.
    const Seen header = client.Read(HeaderSize(mode), kQuietMs);
    seen.header = header.bytes;
    seen.closed = header.closed;
    // Reading on makes sense only behind a whole header on an open connection. In the other cases
    // the body stays empty and the first read's `closed` stands.
    if (!seen.closed && seen.header.size() == HeaderSize(mode)) {
        const Seen body = client.Read(1 << 20, kQuietMs);
        seen.body = body.bytes;
        seen.closed = body.closed;
    }
    row.check(seen);
    // The fault was for one request only.
    client.Close();
    // Goes over a new connection and is a type 7 request, which needs no earlier payment, so it
    // succeeds whatever the faulty request left in the bank.
    const auto next = ParseReply(
        Roundtrip(simulator.Port(), mode, RequestText({{"channelno", "2"}, {"transtype", "7"}})));
    EXPECT_EQ(next.at("respcode"), "00");
}

// Every row runs in both modes. The row name and the mode make up the test name, as in
// "NeverAnswerMode1", which keeps the names unique across the combinations.
INSTANTIATE_TEST_SUITE_P(Modes, Faults,
                         testing::Combine(testing::Values(0, 1), testing::ValuesIn(kFaultRows)),
                         [](const testing::TestParamInfo<std::tuple<int, FaultRow>>& info) {
                             return std::string(std::get<1>(info.param).name) + "Mode" +
                                    std::to_string(std::get<0>(info.param));
                         });

// ---- faults of the way back: the answer cut, in pieces or misframed ---------------------

std::string ReplyHeaderBytes(int mode, size_t count) {
    // Takes the count by itself and not from a text, so that the rows can also build headers that
    // lie about the length. Unlike Frame it adds no marker, as replies have none: 41 gives 00 29
    // in mode 1 and "000041" in mode 0.
    if (mode == 1)
        return std::string{static_cast<char>(count >> 8), static_cast<char>(count & 0xFF)};
    char header[16];
    snprintf(header, sizeof header, "%06u", static_cast<unsigned>(count));
    return header;
}

std::string ReplyFrameBytes(int mode, const std::string& text) {
    // The correct frame for a text, used both as the expected whole answer and, with the other
    // mode, as the misframed one.
    return ReplyHeaderBytes(mode, text.size()) + text;
}

// Everything the till got until the simulator closed or reset the connection, and the
// answer text the simulator recorded for the exchange.
struct Wire {
    int mode;
    // Taken with one read to the end of the connection, not split into header and body, since some
    // of these faults cut or falsify the header itself.
    Seen seen;
    // Its reply is the text that really left the simulator, so for a cut answer it holds just the
    // part that was sent.
    gateway_sim::Exchange recorded;
};

struct WireRow {
    const char* name;
    Fault fault;
    void (*check)(const Wire&);
};

void PrintTo(const WireRow& row, std::ostream* out) {
    *out << row.name;
}

// A whole answer in the till's framing that the simulator counts as answered.
void ExpectWholeAnswer(const Wire& wire) {
    // The expected bytes are rebuilt from the recorded text, so this proves that the wire and the
    // record agree. The parse below proves that the text is a real answer.
    EXPECT_EQ(wire.seen.bytes, ReplyFrameBytes(wire.mode, wire.recorded.reply));
    EXPECT_EQ(wire.recorded.respCode, "00");
    EXPECT_EQ(ParseReply(wire.recorded.reply)["respcode"], "00");
    EXPECT_TRUE(wire.seen.closed);
}

// Compares the bytes themselves and not a parsed reply, because what differs here is how the
// answer travels. The response code of the record tells whether the simulator counts the exchange
// as answered.
const WireRow kWireRows[] = {
    {"Reset",
     {FaultKind::kReset, 0, "", "", 0},
     [](const Wire& wire) {
         // A reset is seen as a receive error and not as an end of stream, so `closed` stays
         // false. The message prints it to show when the simulator has closed normally instead.
         EXPECT_EQ(wire.seen.bytes, "");
         EXPECT_TRUE(wire.seen.reset) << "closed in order: " << wire.seen.closed;
         EXPECT_EQ(wire.recorded.respCode, "");
     }},
    // The default pause: no two bytes come closer than 10 ms apart.
    {"Drip",
     {FaultKind::kDrip, 0, "", "", 0},
     [](const Wire& wire) {
         // n bytes have n - 1 pauses of 10 ms between them, and nine tenths of that is asked for.
         // With 101 bytes that is 100 pauses or 1000 ms, so the span has to be 900 ms or more; the
         // factor 10 on the left keeps the sum in whole numbers.
         ExpectWholeAnswer(wire);
         // The first piece may be read late; the pauses are the sender's own.
         EXPECT_GE(wire.seen.spanMs * 10, (wire.seen.bytes.size() - 1) * 10u * 9);
         EXPECT_GT(wire.seen.pieces, 1);
     }},
    {"Segments", {FaultKind::kSegments, 0, "", "", 0}, ExpectWholeAnswer},
    {"CloseAfterTwentyBytes",
     {FaultKind::kCloseAfter, 0, "", "", 20},
     [](const Wire& wire) {
         // The limit of 20 counts the header too, which leaves 14 bytes of text in mode 0 and 18
         // in mode 1.
         const size_t header = HeaderSize(wire.mode);
         ASSERT_EQ(wire.seen.bytes.size(), 20u);
         EXPECT_GT(Announced(wire.mode, wire.seen.bytes.substr(0, header)),
                   20 - static_cast<long>(header));
         // The record holds the cut text, and the announced length above, still that of the whole
         // text, is what lets the till notice the loss.
         EXPECT_EQ(wire.seen.bytes.substr(header), wire.recorded.reply);
         EXPECT_EQ(wire.recorded.reply.substr(0, 1), "{");
         EXPECT_TRUE(wire.seen.closed);
     }},
    // Inside the header: the till gets less than a header before the end.
    {"CloseAfterOneByte",
     {FaultKind::kCloseAfter, 0, "", "", 1},
     [](const Wire& wire) {
         EXPECT_EQ(wire.seen.bytes.size(), 1u);
         // The cut fell before the first byte of text, so no text counts as sent.
         EXPECT_EQ(wire.recorded.reply, "");
         EXPECT_TRUE(wire.seen.closed);
     }},
    {"LengthAbove",
     {FaultKind::kLengthAbove, 0, "", "", 10},
     [](const Wire& wire) {
         // Only the count is false, by ten bytes too many; the text is complete and the connection
         // then closes. A till that trusts the count waits for bytes that do not come and sees the
         // end instead.
         EXPECT_EQ(wire.seen.bytes, ReplyHeaderBytes(wire.mode, wire.recorded.reply.size() + 10) +
                                        wire.recorded.reply);
         EXPECT_EQ(ParseReply(wire.recorded.reply)["respcode"], "00");
         EXPECT_TRUE(wire.seen.closed);
     }},
    {"LengthBelow",
     {FaultKind::kLengthBelow, 0, "", "", 10},
     [](const Wire& wire) {
         // Here the count is ten short although the whole text is sent, so a till that reads by
         // the count gets a text without its end.
         EXPECT_EQ(wire.seen.bytes, ReplyHeaderBytes(wire.mode, wire.recorded.reply.size() - 10) +
                                        wire.recorded.reply);
         EXPECT_TRUE(wire.seen.closed);
     }},
    // More than the body: the header announces nothing rather than wrap around.
    {"LengthBelowZero",
     {FaultKind::kLengthBelow, 0, "", "", 100000},
     [](const Wire& wire) {
         // 100000 is more than the text is long, so the count stops at zero, "000000" or 00 00.
         // The whole text still follows it.
         EXPECT_EQ(wire.seen.bytes, ReplyHeaderBytes(wire.mode, 0) + wire.recorded.reply);
         EXPECT_FALSE(wire.recorded.reply.empty());
     }},
    {"WrongHeader",
     {FaultKind::kWrongHeader, 0, "", "", 0},
     [](const Wire& wire) {
         // 1 - mode swaps the two framings, so a mode 0 till gets a binary count and a mode 1 till
         // gets six digits.
         EXPECT_EQ(wire.seen.bytes, ReplyFrameBytes(1 - wire.mode, wire.recorded.reply));
         EXPECT_EQ(ParseReply(wire.recorded.reply)["respcode"], "00");
         // A full answer went out, but not one that this till's framing can read, so the exchange
         // is recorded as not answered.
         EXPECT_EQ(wire.recorded.respCode, "");
         EXPECT_TRUE(wire.seen.closed);
     }},
    {"TwoFrames",
     {FaultKind::kTwoFrames, 0, "", "", 0},
     [](const Wire& wire) {
         const std::string first = ReplyFrameBytes(wire.mode, wire.recorded.reply);
         // An ASSERT, because the rest is cut off behind the first frame and would make no sense
         // if the first frame were not as expected.
         ASSERT_EQ(wire.seen.bytes.substr(0, first.size()), first);
         const std::string rest = wire.seen.bytes.substr(first.size());
         const std::string header = rest.substr(0, HeaderSize(wire.mode));
         // The second count reaches exactly to the end of the bytes, so there is no third frame
         // and nothing is left over.
         EXPECT_EQ(Announced(wire.mode, header), static_cast<long>(rest.size() - header.size()));
         const auto second = ParseReply(rest.substr(header.size()));
         // The second frame carries another code than the first, so a till that takes the wrong
         // one shows it. The record keeps the code of the first.
         EXPECT_EQ(second.at("respcode"), "96");
         EXPECT_EQ(second.at("channelno"), "1");
         EXPECT_EQ(wire.recorded.respCode, "00");
         EXPECT_TRUE(wire.seen.closed);
         // Both frames in one send: they leave together, so the till reads them together.
         EXPECT_EQ(wire.seen.pieces, 1);
     }},
};

class WireFaults : public testing::TestWithParam<std::tuple<int, WireRow>> {};

TEST_P(WireFaults, BytesOnTheWire) {
    const int mode = std::get<0>(GetParam());
    const WireRow& row = std::get<1>(GetParam());
    Simulator simulator(mode);
    ASSERT_TRUE(simulator.Start());
    simulator.QueueFault(row.fault);
    Wire wire{mode, {}, {}};
    {
        // The inner block ends the till's connection before the record is read and the follow-up
        // request is sent.
        Client client(simulator.Port());
        ASSERT_TRUE(
            client.Send(Frame(mode, RequestText({{"channelno", "1"}, {"transtype", "7"}}))));
        // Ends with a close or a reset, which all of these faults bring about. The long patience
        // is for the drip, whose pieces each start it anew.
        wire.seen = client.Read(1 << 20, kPatienceMs);
    }
    const auto exchanges = simulator.Exchanges();
    ASSERT_EQ(exchanges.size(), 1u);
    wire.recorded = exchanges[0];
    row.check(wire);
    // The fault was for one request only.
    EXPECT_EQ(ParseReply(Roundtrip(simulator.Port(), mode,
                                   RequestText({{"channelno", "1"}, {"transtype", "7"}})))
                  .at("respcode"),
              "00");
}

INSTANTIATE_TEST_SUITE_P(Modes, WireFaults,
                         testing::Combine(testing::Values(0, 1), testing::ValuesIn(kWireRows)),
                         [](const testing::TestParamInfo<std::tuple<int, WireRow>>& info) {
                             return std::string(std::get<1>(info.param).name) + "Mode" +
                                    std::to_string(std::get<0>(info.param));
                         });

TEST(Fault, DelayHoldsTheAnswerBack) {
    Simulator simulator(1);
    ASSERT_TRUE(simulator.Start());
    simulator.QueueFault({FaultKind::kDelay, 600, "", ""});
    Client client(simulator.Port());
    // Taken before the send, so that the time measured cannot come out shorter than the
    // simulator's own delay.
    const uint64_t sent = PlatformFileTimeMs();
    ASSERT_TRUE(client.Send(Frame(1, RequestText({{"channelno", "1"}, {"transtype", "7"}}))));
    // Gives up after 200 of the 600 ms. Finding neither bytes nor a close shows that the
    // connection is alive and the answer merely held back.
    const Seen early = client.Read(2, 200);
    EXPECT_EQ(early.bytes, "");
    EXPECT_FALSE(early.closed);
    const Seen late = client.Read(1 << 20, kPatienceMs);
    EXPECT_GE(PlatformFileTimeMs() - sent, 600u);
    // Skips the two count bytes of mode 1.
    EXPECT_EQ(ParseReply(late.bytes.substr(2)).at("respcode"), "00");
}

// The till gives up on a held connection and connects again to reverse the payment; the
// payment itself reached the bank, as when a real answer is lost.
TEST(Fault, HeldConnectionsBlockNobody) {
    // The kinds that leave the connection open after too little or no answer. They share one
    // simulator, and as each round reverses its own payment, the next round starts with none open.
    const FaultKind kHeld[] = {FaultKind::kNeverAnswer, FaultKind::kHeaderOnly,
                               FaultKind::kShortBody};
    Simulator simulator(0);
    ASSERT_TRUE(simulator.Start());
    for (FaultKind kind : kHeld) {
        SCOPED_TRACE(static_cast<int>(kind));
        simulator.QueueFault({kind, 0, "", ""});
        Client held(simulator.Port());
        ASSERT_TRUE(held.Send(Frame(0, RequestText(Pay("1", "4.00").request))));
        // Waits out the quiet time, which lets the payment get into the bank before the reversal
        // asks for it. It also empties the socket, so the last check of the round cannot mistake
        // an unread byte for an open connection.
        held.Read(1 << 20, kQuietMs);
        const auto reversal = ParseReply(Roundtrip(simulator.Port(), 0,
                                                   RequestText({{"channelno", "1"},
                                                                {"transtype", "2"},
                                                                {"amount", "4.00"},
                                                                {"auth_code", kCode18}})));
        EXPECT_EQ(reversal.at("respcode"), "00");
        // Code 00 proves little, since a reversal that finds nothing succeeds too. Only a reversal
        // that really closed a payment names its order.
        EXPECT_EQ(reversal.count("orderid"), 1u) << "the held payment was not in the bank";
        EXPECT_FALSE(held.Read(1, 50).closed) << "the simulator let go of the held connection";
    }
}

TEST(Fault, StopEndsHeldConnections) {
    Simulator simulator(0);
    ASSERT_TRUE(simulator.Start());
    simulator.QueueFault({FaultKind::kNeverAnswer, 0, "", ""});
    Client held(simulator.Port());
    ASSERT_TRUE(held.Send(Frame(0, RequestText({{"channelno", "1"}, {"transtype", "7"}}))));
    // Gives the request time to arrive, so that Stop meets a connection that is already being
    // held.
    EXPECT_FALSE(held.Read(1, kQuietMs).closed);
    const uint64_t before = PlatformFileTimeMs();
    simulator.Stop();
    // A Stop that waited for the till to leave would not return at all, as the till closes only at
    // the end of the test.
    EXPECT_LT(PlatformFileTimeMs() - before, kPatienceMs);
    // Accepts an orderly close only; a reset or silence would leave `closed` false.
    EXPECT_TRUE(held.Read(1, kPatienceMs).closed);
}

TEST(Fault, IdleOnlyOnceEveryConnectionHasEnded) {
    Simulator simulator(0);
    ASSERT_TRUE(simulator.Start());
    EXPECT_TRUE(simulator.WaitUntilIdle(kPatienceMs)) << "idle before any connection";
    // A held connection is the way to keep the simulator busy for as long as the test wants.
    simulator.QueueFault({FaultKind::kNeverAnswer, 0, "", ""});
    Client held(simulator.Port());
    ASSERT_TRUE(held.Send(Frame(0, RequestText({{"channelno", "1"}, {"transtype", "7"}}))));
    EXPECT_FALSE(held.Read(1, kQuietMs).closed);
    EXPECT_FALSE(simulator.WaitUntilIdle(kQuietMs)) << "idle while a connection is held";
    // The till's close alone has to end the hold. Nothing else here releases that connection.
    held.Close();
    EXPECT_TRUE(simulator.WaitUntilIdle(kPatienceMs)) << "the closed connection is not let go";
    Roundtrip(simulator.Port(), 0, RequestText({{"channelno", "1"}, {"transtype", "7"}}));
    EXPECT_TRUE(simulator.WaitUntilIdle(kPatienceMs)) << "an answered exchange is not let go";
}

// Each request takes one fault from the front of the queue, and once it is empty the bank answers
// again. The made-up codes A1 and A2 show which fault was used.
TEST(Fault, QueuedFaultsApplyInOrder) {
    Simulator simulator(0);
    ASSERT_TRUE(simulator.Start());
    simulator.QueueFault({FaultKind::kReply, 0, "A1", ""});
    simulator.QueueFault({FaultKind::kReply, 0, "A2", ""});
    const std::string text = RequestText({{"channelno", "1"}, {"transtype", "7"}});
    EXPECT_EQ(ParseReply(Roundtrip(simulator.Port(), 0, text)).at("respcode"), "A1");
    EXPECT_EQ(ParseReply(Roundtrip(simulator.Port(), 0, text)).at("respcode"), "A2");
    EXPECT_EQ(ParseReply(Roundtrip(simulator.Port(), 0, text)).at("respcode"), "00");
}

TEST(Listener, HearsEveryExchange) {
    // The listener runs while this thread waits in Read, so on another thread, hence the mutex.
    // The object is declared before the simulator and so outlives it, since locals are destroyed
    // in reverse order.
    struct Heard {
        std::mutex mutex;
        std::vector<std::pair<int, std::string>> exchanges;
    } heard;
    Simulator simulator(0);
    // Set before Start, so that no exchange can pass unheard. The state goes in through the
    // context pointer because a lambda that captures could not become the plain function wanted
    // here.
    simulator.SetExchangeListener(
        [](const gateway_sim::Exchange& exchange, void* context) {
            auto* heard = static_cast<Heard*>(context);
            std::lock_guard<std::mutex> lock(heard->mutex);
            heard->exchanges.emplace_back(exchange.transType, exchange.respCode);
        },
        &heard);
    ASSERT_TRUE(simulator.Start());
    simulator.QueueFault({FaultKind::kCloseWithoutAnswer, 0, "", ""});
    Client closed(simulator.Port());
    ASSERT_TRUE(closed.Send(Frame(0, RequestText({{"channelno", "1"}, {"transtype", "7"}}))));
    EXPECT_TRUE(closed.Read(1, kPatienceMs).closed);
    Roundtrip(simulator.Port(), 0, RequestText({{"channelno", "1"}, {"transtype", "12"}}));
    // Has to come before the list is read below without the mutex; it also makes sure that the
    // last exchange has been reported.
    simulator.Stop();
    // An exchange closed without an answer is reported as well, with an empty code, and in order
    // with the others.
    const std::vector<std::pair<int, std::string>> expected = {{7, ""}, {12, "00"}};
    EXPECT_EQ(heard.exchanges, expected);
}

TEST(Listener, HearsEachRequestBeforeItsAnswer) {
    struct Heard {
        // The listener gets only a context pointer, so the simulator has to travel inside it.
        Simulator* simulator;
        std::atomic<int> arrivals{0};
        std::atomic<int> answeredBefore{0};  // arrivals whose exchange was complete already
    } heard;
    Simulator simulator(0);
    heard.simulator = &simulator;
    simulator.SetArrivalListener(
        [](const gateway_sim::Exchange& arrived, void* context) {
            auto* heard = static_cast<Heard*>(context);
            EXPECT_EQ(arrived.transType, 7);
            // Relies on two things: the exchange is already in the list when the listener is
            // called, as back() needs an entry, and the simulator holds no lock at that moment
            // that Exchanges() would need. An empty code means that the answer is still to come.
            if (!heard->simulator->Exchanges().back().respCode.empty()) ++heard->answeredBefore;
            ++heard->arrivals;
        },
        &heard);
    ASSERT_TRUE(simulator.Start());
    // The delay opens a window between the arrival and the answer. The first read looks for 200 ms
    // and finds no byte, so a count of 1 at that point can only come from the arrival.
    simulator.QueueFault({FaultKind::kDelay, 500, "", "", 0});
    Client client(simulator.Port());
    ASSERT_TRUE(client.Send(Frame(0, RequestText({{"channelno", "1"}, {"transtype", "7"}}))));
    EXPECT_EQ(client.Read(1, 200).bytes, "");
    EXPECT_EQ(heard.arrivals, 1) << "not heard while the answer was held back";
    EXPECT_FALSE(client.Read(1 << 20, kPatienceMs).bytes.empty());
    // A request that never arrived whole is nobody's arrival.
    Client broken(simulator.Port());
    // Six characters that are no number, so the simulator drops the frame and never has a whole
    // request.
    ASSERT_TRUE(broken.Send("00a010"));
    EXPECT_TRUE(broken.Read(1, kPatienceMs).closed);
    EXPECT_EQ(heard.arrivals, 1);
    EXPECT_EQ(heard.answeredBefore, 0);
}

// ---- fault scripts -----------------------------------------------------------------------

TEST(FaultScript, ReadsEveryKind) {
    // Also covers the layout: both kinds of line end, an empty line, a comment and blanks around a
    // keyword. For "reply" the code ends at the first blank and the rest is the text, whose inner
    // blank stays while the trailing one goes. "raw" alone means an empty body, and "drip" alone
    // takes the default pause.
    const std::string script =
        "# a morning of trouble\r\n"
        "bank\r\n"
        "\r\n"
        "delay 1500\n"
        "  never-answer  \n"
        "close\n"
        "header-only\n"
        "short-body\n"
        "not-json\n"
        "oversized\n"
        "reply NP\n"
        "reply 05 余额 不足 \n"
        "raw\n"
        "raw [\"00\"] \n"
        "reset\n"
        "drip\n"
        "drip 3\n"
        "segments\n"
        "close-after 0\n"
        "close-after 25\n"
        "length-above 7\n"
        "length-below 1\n"
        "wrong-header\n"
        "two-frames\n";
    std::vector<Fault> faults;
    int badLine = -1;
    ASSERT_TRUE(gateway_sim::ParseFaultScript(script, &faults, &badLine));
    // One row for each fault line of the script; the comment and the empty line yield no fault.
    const struct {
        FaultKind kind;
        int delayMs;
        const char* respCode;
        const char* result;
        int bytes;
    } kExpected[] = {
        {FaultKind::kNone, 0, "", "", 0},
        {FaultKind::kDelay, 1500, "", "", 0},
        {FaultKind::kNeverAnswer, 0, "", "", 0},
        {FaultKind::kCloseWithoutAnswer, 0, "", "", 0},
        {FaultKind::kHeaderOnly, 0, "", "", 0},
        {FaultKind::kShortBody, 0, "", "", 0},
        {FaultKind::kNotJson, 0, "", "", 0},
        {FaultKind::kOversizedLength, 0, "", "", 0},
        {FaultKind::kReply, 0, "NP", "", 0},
        {FaultKind::kReply, 0, "05", "余额 不足", 0},
        {FaultKind::kRaw, 0, "", "", 0},
        {FaultKind::kRaw, 0, "", "[\"00\"]", 0},
        {FaultKind::kReset, 0, "", "", 0},
        {FaultKind::kDrip, gateway_sim::kDefaultDripMs, "", "", 0},
        {FaultKind::kDrip, 3, "", "", 0},
        {FaultKind::kSegments, 0, "", "", 0},
        {FaultKind::kCloseAfter, 0, "", "", 0},
        {FaultKind::kCloseAfter, 0, "", "", 25},
        {FaultKind::kLengthAbove, 0, "", "", 7},
        {FaultKind::kLengthBelow, 0, "", "", 1},
        {FaultKind::kWrongHeader, 0, "", "", 0},
        {FaultKind::kTwoFrames, 0, "", "", 0},
    };
    // Has to stop the test on a mismatch, because the loop below uses the same index for both
    // lists.
    ASSERT_EQ(faults.size(), std::size(kExpected));
    for (size_t i = 0; i < faults.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(faults[i].kind, kExpected[i].kind);
        EXPECT_EQ(faults[i].delayMs, kExpected[i].delayMs);
        EXPECT_EQ(faults[i].respCode, kExpected[i].respCode);
        EXPECT_EQ(faults[i].result, kExpected[i].result);
        EXPECT_EQ(faults[i].bytes, kExpected[i].bytes);
    }
}

TEST(FaultScript, NamesTheLineItCannotReadAndWhy) {
    const struct {
        const char* script;
        int badLine;
        const char* reason;
    } kRows[] = {
        {"bogus\n", 1, "unknown fault 'bogus'"},
        // keywords are lower case
        {"bank\n# fine\nNever-Answer\n", 3, "unknown fault 'Never-Answer'"},
        {"delay\n", 1, "delay needs milliseconds"},
        {"delay soon\n", 1, "delay needs milliseconds from 0 to 86400000, not 'soon'"},
        {"delay -5\n", 1, "delay needs milliseconds from 0 to 86400000, not '-5'"},
        // more than a day
        {"delay 99999999999\n", 1,
         "delay needs milliseconds from 0 to 86400000, not '99999999999'"},
        // nothing may follow a plain fault
        {"close\nclose now\n", 2, "close takes nothing after it, not 'now'"},
        {"reply\n", 1, "reply needs a response code"},
        {"bank # trailing comments are not comments\n", 1,
         "bank takes nothing after it, not '# trailing comments are not comments'"},
        {"reset now\n", 1, "reset takes nothing after it, not 'now'"},
        {"two-frames 2\n", 1, "two-frames takes nothing after it, not '2'"},
        // no pause is what segments are for
        {"drip 0\n", 1, "drip needs milliseconds from 1 to 86400000, not '0'"},
        {"drip slowly\n", 1, "drip needs milliseconds from 1 to 86400000, not 'slowly'"},
        {"close-after\n", 1, "close-after needs a number of bytes"},
        {"close-after -1\n", 1, "close-after needs a number of bytes from 0 to 999999, not '-1'"},
        // that would be the right length
        {"length-above 0\n", 1, "length-above needs a number of bytes from 1 to 999999, not '0'"},
        {"length-below\n", 1, "length-below needs a number of bytes"},
        // more than any header announces
        {"length-below 1000000\n", 1,
         "length-below needs a number of bytes from 1 to 999999, not '1000000'"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.script);
        // Starts with one fault in the list, so that both an emptied list and one filled up to the
        // bad line would be noticed.
        std::vector<Fault> faults(1);
        int badLine = -1;
        std::string reason;
        EXPECT_FALSE(gateway_sim::ParseFaultScript(row.script, &faults, &badLine, &reason));
        EXPECT_EQ(badLine, row.badLine);
        EXPECT_EQ(reason, row.reason);
        EXPECT_EQ(faults.size(), 1u) << "a bad script must not change the queue";
    }
}

// ---- the program's texts ------------------------------------------------------------------

// Written as bytes: this file is compiled to GBK, and these texts must stay as they are.
TEST(Utf8ToGbk, ConvertsUtf8AndKeepsTheRest) {
    using tool_text::Utf8ToGbkResult;
    // The two failures are kept apart. Bytes that do not form valid UTF-8 give kNotUtf8, and that
    // includes GBK text, overlong forms and a sequence cut short. Valid UTF-8 with a character
    // that GBK lacks gives kNotInGbk.
    const struct {
        const char* name;
        std::string text;
        Utf8ToGbkResult result;
        std::string gbk;  // when converted
    } kRows[] = {
        {"ASCII", "reply 05 ok", Utf8ToGbkResult::kConverted, "reply 05 ok"},
        {"Chinese", "\xe4\xbd\x99\xe9\xa2\x9d", Utf8ToGbkResult::kConverted, "\xd3\xe0\xb6\xee"},
        {"empty", "", Utf8ToGbkResult::kConverted, ""},
        // GBK itself: the lead byte 0xD3 is no UTF-8 lead of a sequence with 0xE0 after it
        {"GBK", "\xd3\xe0\xb6\xee", Utf8ToGbkResult::kNotUtf8, ""},
        {"overlong slash", "\xc0\xaf", Utf8ToGbkResult::kNotUtf8, ""},
        {"surrogate", "\xed\xa0\x80", Utf8ToGbkResult::kNotUtf8, ""},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", Utf8ToGbkResult::kNotUtf8, ""},
        {"cut short", "\xe4\xbd", Utf8ToGbkResult::kNotUtf8, ""},
        {"emoji", "\xf0\x9f\x98\x80", Utf8ToGbkResult::kNotInGbk, ""},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        // A starting value that no row yields. On a failure it has to survive, and in the empty
        // row it has to be replaced, which shows that an empty result is really written.
        std::string gbk = "untouched";
        EXPECT_EQ(tool_text::Utf8ToGbk(row.text, &gbk), row.result);
        EXPECT_EQ(gbk, row.result == Utf8ToGbkResult::kConverted ? row.gbk : "untouched");
    }
}

// The host's 8 and 9 are crossed on the way to the gateway, and 10 to 12 are letters.
TEST(ExchangeLine, ShowsTheHostsCodeBesideTheGateways) {
    // The index is the gateway's transaction type and the entry is the host's code for it. The
    // first and last entries, 0 and 13, lie just outside the known types and have to give "-".
    const char* kHostCodes[] = {"-", "1", "2", "3", "4", "5", "6",
                                "7", "9", "8", "V", "L", "S", "-"};
    for (int transType = 0; transType < static_cast<int>(std::size(kHostCodes)); ++transType) {
        EXPECT_EQ(gateway_sim::HostTransCode(transType), kHostCodes[transType]) << transType;
    }
    gateway_sim::Exchange exchange;
    exchange.transType = 8;
    exchange.respCode = "00";
    // The braces set the date fields to zero; only the time of day shows in the line.
    LocalTime at{};
    at.hour = 9, at.minute = 5, at.second = 7;
    // Type 8 shows as host 9, which is the crossing at work. No client part appears as long as the
    // subject is empty.
    EXPECT_EQ(gateway_sim::ExchangeLine(exchange, at), "09:05:07 host 9 gateway 8 00");
    // The client's subject comes from the far side: last, and plain ASCII.
    exchange.clientSubject = "CN=till 1,O=Shop\n\x80";
    // The line break and the byte 0x80 each become one question mark, while blanks, commas and the
    // equals sign stay. A line break let through would split the record of one exchange in two.
    EXPECT_EQ(gateway_sim::ExchangeLine(exchange, at),
              "09:05:07 host 9 gateway 8 00 client CN=till 1,O=Shop??");
}

TEST(SimOptions, TlsChoicesNeedTlsAndAKnownVersion) {
    // Each failing row breaks one rule. In the last, "--tls-client-ca" is followed by another
    // option, which must not be taken for its file name.
    const struct {
        std::vector<std::string> words;
        // Part of the message is enough, as it is searched for in the full text.
        const char* error;  // "" when read
    } rows[] = {
        {{"--tls", "c.pem", "k.pem", "--tls-client-ca", "ca.pem", "--tls-max-version", "1.2",
          "--tls-renegotiate"},
         ""},
        {{"--tls-client-ca", "ca.pem"}, "need --tls"},
        {{"--tls-renegotiate"}, "need --tls"},
        {{"--tls", "c.pem", "k.pem", "--tls-max-version", "1.1"}, "1.2 or 1.3, not '1.1'"},
        {{"--tls", "c.pem", "k.pem", "--tls-client-ca", "--tls-renegotiate"}, "needs a value"},
    };
    for (const auto& row : rows) {
        // Valid options for port and mode come first, so that a refusal can only be due to the TLS
        // words.
        std::vector<std::string> words = {"--port", "0", "--mode", "1"};
        words.insert(words.end(), row.words.begin(), row.words.end());
        gateway_sim::Options options;
        std::string error;
        // An empty expected error means that reading has to succeed, any other that it has to
        // fail.
        EXPECT_EQ(gateway_sim::ReadOptions(words, &options, &error), *row.error == '\0')
            << row.error;
        // Searching for an empty string always succeeds, so this line demands nothing of the row
        // that is read.
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
        if (*row.error == '\0') {
            EXPECT_EQ(options.tlsClientCa, "ca.pem");
            // The version is held as a number without the dot: "1.2" becomes 12.
            EXPECT_EQ(options.tlsMaxVersion, 12);
            EXPECT_TRUE(options.tlsRenegotiate);
        }
    }
}

}  // namespace
