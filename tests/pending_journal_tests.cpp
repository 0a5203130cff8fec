// The pending-transaction journal: its entry survives a crash at any instant whole or not
// at all, a call settles what an earlier one left behind before its own request, and with
// the setting off nothing of it exists.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/pending_journal.h"
#include "core/trans_record.h"
#include "gateway_sim/gateway_sim.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "support/abmcs_call.h"
#include "support/child_process.h"
#include "support/test_folder.h"

namespace {

using gateway_sim::Fault;
using gateway_sim::FaultKind;

// One constant for the request and for the log check in the fixture's TearDown, which fails if
// this payment code turns up in the log.
constexpr char kCode[] = "281234567890123456";
// The second field is the amount in cents, so 1250 is 12.50 yuan. The first is the caller's
// request type, which need not be the type sent to the gateway: a request starting with 9 arrives
// there as type 8.
const std::string kPayment = std::string("1|1250|OP1|||C1|SHOP1|") + kCode + "|1|";
// ORD1 is the order being refunded; later tests look for it as "orderid" in the status query.
constexpr char kRefund[] = "5|400|OP1||ORD1|C1||||";
constexpr char kReprint[] = "8|0|OP1|||C1||||";

Fault Never() {
    return {FaultKind::kNeverAnswer, 0, "", "", 0};
}
// An answer that arrives in time with the given code and text, as opposed to the silence of Never.
Fault Reply(const char* code, const char* result) {
    return {FaultKind::kReply, 0, code, result, 0};
}

// A payment whose fields agree with each other (12.5 yuan and the text for 1250 cents) and whose
// shop number holds the characters most likely to upset a text format. The record is zeroed first,
// so fields not named here are empty.
TransQrRecord SamplePayment() {
    TransQrRecord rec{};
    rec.TransType = kTransPayment;
    rec.ChannelNo = 2;
    rec.Amount = 12.5;
    CopyField(rec.AmountText, "000000001250");
    CopyField(rec.AuthCode, kCode);
    CopyField(rec.TransDate, "20261223");
    CopyField(rec.TransTime, "120102");
    CopyField(rec.ShopId, "SHOP\x01|%=\xC9\xCC");  // control byte, bar, escape, GBK
    CopyField(rec.OperId, "OP1");
    return rec;
}

std::string Entry(const TransQrRecord& rec) {
    char text[4096];
    // The string is built from the returned length, not up to a terminator, so the tests cut and
    // alter exactly the bytes that an entry consists of.
    const size_t length = FormatPendingEntry(&rec, text, sizeof text);
    return std::string(text, length);
}

bool SameRecord(const TransQrRecord& a, const TransQrRecord& b) {
    // Compares the records by what their entries store. Bytes behind a text's terminator, which a
    // memory comparison would see, do not count.
    return Entry(a) == Entry(b);
}

TEST(PendingEntry, ReadsBackWhatWasWritten) {
    const TransQrRecord rec = SamplePayment();
    const std::string text = Entry(rec);
    // Left uninitialized on purpose of the check below: the parser has to fill whatever the entry
    // format later reads from this record.
    TransQrRecord read;
    ASSERT_TRUE(ParsePendingEntry(text.data(), text.size(), &read));
    EXPECT_EQ(read.TransType, kTransPayment);
    EXPECT_EQ(read.ChannelNo, 2);
    // Exact equality is fine here, because 12.5 has an exact binary form.
    EXPECT_EQ(read.Amount, 12.5);
    EXPECT_STREQ(read.AuthCode, kCode);
    EXPECT_STREQ(read.ShopId, rec.ShopId);
    // Covers the stored fields that are not compared one by one above.
    EXPECT_TRUE(SameRecord(read, rec));
}

// Cut anywhere, or altered in one byte, an entry is no entry.
TEST(PendingEntry, CutOrAlteredIsDamaged) {
    const std::string text = Entry(SamplePayment());
    TransQrRecord read;
    // Runs over every proper prefix, from no bytes at all to an entry that lacks just its last
    // byte.
    for (size_t length = 0; length < text.size(); ++length) {
        EXPECT_FALSE(ParsePendingEntry(text.data(), length, &read)) << length;
    }
    for (const size_t at : {size_t{0}, size_t{12}, text.size() / 2, text.size() - 3}) {
        std::string altered = text;
        // Flipping the lowest bit is sure to change the byte, whatever it was, and often leaves
        // another printable character, so the damage need not look like damage.
        altered[at] = static_cast<char>(altered[at] ^ 0x01);
        EXPECT_FALSE(ParsePendingEntry(altered.data(), altered.size(), &read)) << at;
    }
    // Only payments and refunds are journalled.
    TransQrRecord query = SamplePayment();
    // This entry is neither cut nor altered; the type is what sets it apart from the sample.
    query.TransType = kTransQuery;
    const std::string other = Entry(query);
    EXPECT_FALSE(ParsePendingEntry(other.data(), other.size(), &read));
}

// The power goes after each of these byte counts of the new entry's write: the next reader
// sees the old state (no entry, or the old entry) or the whole new entry, never a torn one.
TEST(PendingEntry, PowerCutWhileWritingLeavesTheOldStateOrTheWholeEntry) {
    TestFolder folder;
    TransQrRecord old = SamplePayment();
    TransQrRecord fresh = SamplePayment();
    // The new entry differs from the old one in type and order number. Otherwise the checks below
    // could not tell which of the two survived.
    fresh.TransType = kTransRefund;
    CopyField(fresh.OrigOrderId, "ORD1");
    const size_t whole = Entry(fresh).size();
    for (const bool oldEntry : {false, true}) {
        // The cuts include no byte at all, one byte short of the end and the full length. The last
        // is the case in which the write must succeed.
        for (const size_t cut : {size_t{0}, size_t{1}, size_t{9}, whole / 2, whole - 1, whole}) {
            SCOPED_TRACE(std::to_string(cut) + (oldEntry ? " over an old entry" : ""));
            folder.Remove("PENDING");
            if (oldEntry) {
                // The old entry has to be written before the cut is set, or it would be torn
                // itself.
                ASSERT_TRUE(WritePendingEntry(&old));
            }
            PlatformSetDurableWriteCutForTest(static_cast<long>(cut));
            const bool written = WritePendingEntry(&fresh);
            // Switches the cut off at once, so it cannot hit the write of an old entry in the next
            // round.
            PlatformSetDurableWriteCutForTest(-1);
            // The writer must report a torn write as a failure, so that its caller does not rely
            // on an entry that is not there.
            EXPECT_EQ(written, cut == whole);
            TransQrRecord read;
            const PendingRead state = ReadPendingEntry(&read);
            if (cut == whole) {
                ASSERT_EQ(state, PendingRead::kEntry);
                EXPECT_TRUE(SameRecord(read, fresh));
            } else if (oldEntry) {
                ASSERT_EQ(state, PendingRead::kEntry);
                EXPECT_TRUE(SameRecord(read, old));
            } else {
                // Not merely unreadable: after a cut first write the reader must find no entry at
                // all.
                EXPECT_EQ(state, PendingRead::kNone);
            }
        }
    }
}

// The whole call, against the simulator, with the journal on.
class Journal : public testing::TestWithParam<int> {
protected:
    // The parameter, 0 or 1, sets the simulator's framing here and MISMODE in Configure. The two
    // must agree, or library and simulator would not understand each other.
    Journal() : sim_(GetParam()) {}
    void SetUp() override {
        // Comes before Configure, which writes the simulator's port into the settings.
        ASSERT_TRUE(sim_.Start());
        Configure("");
    }
    void TearDown() override {
        sim_.Stop();
        // Holds for every test of this fixture and of the one derived from it, whatever path the
        // call took.
        EXPECT_EQ(folder_.LogText().find(kCode), std::string::npos);
    }
    void Configure(const std::string& extra, uint16_t port = 0) {
        // Port 0 stands for the simulator's own. The extra lines go into [MISINFO] ahead of the
        // fixed ones, so a key given in both places, such as TIME_OUT in KillDuring, appears first
        // with the caller's value.
        const std::string p = std::to_string(port != 0 ? port : sim_.Port());
        folder_.Write("mis.ini", "[MISINFO]\n" + extra +
                                     "\nPENDINGJOURNAL=1\nSILENCERUN=1\nMIS_SERVER_IP=127.0.0.1"
                                     "\nMIS_SERVER_PORT=" +
                                     p + "\nTIME_OUT=1\n[WAINFO]\nMISMODE=" +
                                     std::to_string(GetParam()) + "\nQRSERVERPORT=" + p + "\n");
    }
    AbmcsAnswer Call(const std::string& request) {
        // Forgets earlier traffic, so the exchanges read afterwards belong to this call alone. A
        // test that needs older ones must copy them first. Queued faults have to survive this, as
        // tests queue them before the call.
        sim_.ClearExchanges();
        return CallAbmcs(request);
    }
    std::vector<int> TypesAtGateway() const {
        std::vector<int> types;
        for (const auto& exchange : sim_.Exchanges()) types.push_back(exchange.transType);
        return types;
    }
    // A payment whose answer never comes and whose three reversals fail: its entry stays.
    void LeaveAPaymentOpen() {
        // The simulator uses one fault per request: the silence meets the payment and the three
        // "96" answers meet its three reversals. With fewer, a reversal would get a normal answer
        // and settle the payment.
        sim_.QueueFault(Never());
        for (int i = 0; i < 3; ++i) sim_.QueueFault(Reply("96", "系统故障"));
        const AbmcsAnswer answer = Call(kPayment);
        // A failed assertion leaves this helper only, not the test that called it.
        ASSERT_EQ(answer.fields.at(0), "FN");
        ASSERT_TRUE(folder_.Exists("PENDING"));
    }

    TestFolder folder_;
    gateway_sim::Simulator sim_;
};

TEST_P(Journal, SettledTransactionsLeaveNoEntry) {
    const struct {
        const char* name;
        std::vector<Fault> faults;
        std::string request;
        std::vector<int> types;
    } rows[] = {
        {"approved payment", {}, kPayment, {1}},
        {"declined payment", {Reply("NP", "余额不足")}, kPayment, {1}},
        {"unanswered payment, reversed", {Never()}, kPayment, {1, 2}},
        {"refund", {}, kRefund, {5}},
        {"unanswered refund, query ends it", {Never(), Reply("00", "退款成功")}, kRefund, {5, 6}},
        {"query", {}, "9|0|OP1||ORD1|C1||||", {8}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const Fault& fault : row.faults) sim_.QueueFault(fault);
        Call(row.request);
        EXPECT_EQ(TypesAtGateway(), row.types);
        EXPECT_FALSE(folder_.Exists("PENDING"));
    }
    EXPECT_NE(folder_.LogText().find("]pending journal: no entry left\n"), std::string::npos);
}

TEST_P(Journal, PaymentLeftOpenIsReversedBeforeTheNextRequest) {
    LeaveAPaymentOpen();
    // Copied now, because the next Call clears the exchanges.
    const std::string paymentRequest = sim_.Exchanges().at(0).request;
    const size_t historyBefore = Lines(folder_.HistoryText()).size();

    const AbmcsAnswer answer = Call(kPayment);
    EXPECT_EQ(answer.fields.at(0), "00") << answer.response;
    // The order is the point: the old payment's reversal goes out first, then the new payment.
    EXPECT_EQ(TypesAtGateway(), (std::vector<int>{2, 1}));
    // The reversal carries the payment's members as sent.
    std::string reversal = sim_.Exchanges().at(0).request;
    const size_t type = reversal.find("\"transtype\":\t\"2\"");
    ASSERT_NE(type, std::string::npos);
    // With the type put back to 1, the reversal must equal the payment's request byte for byte.
    // This works because kPayment is the same both times and the type is the one member that may
    // differ.
    reversal.replace(type, strlen("\"transtype\":\t\"2\""), "\"transtype\":\t\"1\"");
    EXPECT_EQ(reversal, paymentRequest);
    // One history line for the reversal, one for the payment; no entry is left.
    EXPECT_EQ(Lines(folder_.HistoryText()).size(), historyBefore + 2);
    EXPECT_FALSE(folder_.Exists("PENDING"));
    EXPECT_NE(folder_.LogText().find("]pending journal: settled, entry removed\n"),
              std::string::npos);
}

TEST_P(Journal, RefundLeftOpenIsQueriedBeforeTheNextRequest) {
    Configure("REFUNDCHK=1");
    sim_.QueueFault(Never());
    // "05" does not settle the refund, so its status query ends without an outcome and the entry
    // stays.
    sim_.QueueFault(Reply("05", "处理中"));
    Call(kRefund);
    ASSERT_TRUE(folder_.Exists("PENDING"));

    // Meant for the status query that the next call sends first; the type 7 request behind it gets
    // the usual answer.
    sim_.QueueFault(Reply("00", "退款成功"));
    const AbmcsAnswer answer = Call("7|0|OP1|||C1||||");
    EXPECT_EQ(answer.fields.at(0), "00");
    EXPECT_EQ(TypesAtGateway(), (std::vector<int>{6, 7}));
    EXPECT_NE(sim_.Exchanges().at(0).request.find("\"orderid\":\t\"ORD1\""), std::string::npos);
    EXPECT_FALSE(folder_.Exists("PENDING"));
}

// Unresolved, the entry refuses every request but a reprint, without reaching the gateway;
// once the gateway answers, the next call settles it.
TEST_P(Journal, UnresolvedEntryRefusesAllButAReprint) {
    LeaveAPaymentOpen();
    // A port on which nobody listens: the reversal cannot be delivered, so the entry stays
    // unresolved.
    Configure("", ClosedLoopbackPort());
    AbmcsAnswer answer = Call(kPayment);
    // The call is turned away with a status and message of its own, not with the connection error
    // that the reversal ran into.
    EXPECT_EQ(answer.status, -20);
    EXPECT_EQ(answer.fields.at(0), "FN");
    EXPECT_EQ(answer.fields.at(8), "末笔交易未完成请重印末笔");
    EXPECT_TRUE(folder_.Exists("PENDING"));
    EXPECT_NE(folder_.LogText().find("]pending journal: still without an outcome, entry kept\n"),
              std::string::npos);

    answer = Call(kReprint);
    EXPECT_NE(answer.status, -20);
    // The reprint fails too, but with the connection error. That shows it got past the journal and
    // tried the gateway itself.
    EXPECT_EQ(answer.fields.at(8), "连接银行支付网关错误");

    Configure("");
    answer = Call(kPayment);
    EXPECT_EQ(answer.fields.at(0), "00");
    // The refused calls have used up nothing: the entry is still there to be reversed as soon as
    // the gateway can be reached.
    EXPECT_EQ(TypesAtGateway(), (std::vector<int>{2, 1}));
    EXPECT_FALSE(folder_.Exists("PENDING"));
}

TEST_P(Journal, DamagedEntryIsMovedAsideAndNeverBlocks) {
    // A real entry cut after 40 bytes. Together with the foreign text and the empty file it covers
    // the kinds of damage tried here.
    const std::string torn = Entry(SamplePayment()).substr(0, 40);
    for (const std::string& content : {torn, std::string("rubbish\n"), std::string()}) {
        folder_.Write("PENDING", content);
        const AbmcsAnswer answer = Call(kPayment);
        EXPECT_EQ(answer.fields.at(0), "00");
        // A damaged entry leads to no reversal, since there is no record that one could be built
        // from; the new payment goes straight out.
        EXPECT_EQ(TypesAtGateway(), std::vector<int>{1});
        EXPECT_FALSE(folder_.Exists("PENDING"));
    }
    int aside = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder_.Path())) {
        // A search that may match at position 0 only, in other words a test for the prefix.
        if (file.path().filename().string().rfind("PENDING.damaged.", 0) == 0) ++aside;
    }
    EXPECT_GE(aside, 1);
    EXPECT_NE(folder_.LogText().find("]pending journal: a damaged entry was moved aside to "),
              std::string::npos);
}

// With the setting off, or absent, a call never writes an entry and never reads one.
TEST_P(Journal, OffMeansNoJournal) {
    for (const char* setting : {"PENDINGJOURNAL=0", ""}) {
        // Written directly, because Configure puts PENDINGJOURNAL=1 into every file it writes.
        folder_.Write("mis.ini", std::string("[MISINFO]\n") + setting +
                                     "\nSILENCERUN=1\nMIS_SERVER_IP=127.0.0.1\nMIS_SERVER_PORT=" +
                                     std::to_string(sim_.Port()) + "\nTIME_OUT=1\n[WAINFO]\n" +
                                     "MISMODE=" + std::to_string(GetParam()) +
                                     "\nQRSERVERPORT=" + std::to_string(sim_.Port()) + "\n");
        // The same faults as in LeaveAPaymentOpen, the case that does leave an entry when the
        // journal is on.
        sim_.QueueFault(Never());
        for (int i = 0; i < 3; ++i) sim_.QueueFault(Reply("96", "x"));
        Call(kPayment);
        EXPECT_FALSE(folder_.Exists("PENDING"));
        // Plants a valid open payment. With the journal off the call must ignore it, so the
        // gateway sees type 1 and no reversal.
        folder_.Write("PENDING", Entry(SamplePayment()));
        EXPECT_EQ(Call(kPayment).fields.at(0), "00");
        EXPECT_EQ(TypesAtGateway(), std::vector<int>{1});
        // The call leaves the planted file alone, so it has to go before the next setting checks
        // that no entry exists.
        folder_.Remove("PENDING");
    }
    EXPECT_EQ(folder_.LogText().find("pending journal"), std::string::npos);
}

// A host process dies while the gateway holds its payment's answer: the next host process
// reverses that payment with the same members first, then sends its own request. The same
// for a refund and its status query.
class HostKilled : public Journal {
protected:
    void SetUp() override {
        Journal::SetUp();
        // The library finds its folder from its own file, so a copy in the test folder makes the
        // host process use this mis.ini and leave its PENDING where the test can see it.
        std::filesystem::copy_file(TAVIN_LIBRARY_PATH, folder_.File(kLibraryName));
    }
    static constexpr const char* kLibraryName =
#ifdef _WIN32
        "tavininterfaceqr.dll";
#else
        "libtavininterfaceqr.so";
#endif
    ChildProcess StartHost(const std::string& request) {
        return ChildProcess::Start({TAVIN_MIS_HOST, "--lib", folder_.File(kLibraryName), request});
    }
    void WaitForRequests(size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polls with a deadline, as the host runs in another process. The check after the loop
        // wants the exact count, so both a request that never came and one too many fail.
        while (sim_.Exchanges().size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(sim_.Exchanges().size(), count);
    }
    void KillDuring(const std::string& request, int type) {
        // The long timeout keeps the host waiting for its answer until it is killed; after a short
        // one it might already be sending a reversal or a query.
        Configure("TIME_OUT=30\nREFUNDCHK=1");
        sim_.ClearExchanges();
        sim_.QueueFault(Never());
        ChildProcess host = StartHost(request);
        WaitForRequests(1);
        ASSERT_EQ(sim_.Exchanges().at(0).transType, type);
        host.Kill();
        // The host died while still waiting, so the entry must have been on disk before any answer
        // came.
        ASSERT_TRUE(folder_.Exists("PENDING"));
    }
    std::string Members(size_t exchange, int type) {
        std::string text = sim_.Exchanges().at(exchange).request;
        const std::string member = "\"transtype\":\t\"" + std::to_string(type) + "\"";
        const size_t at = text.find(member);
        // Masks the type so that a payment and its reversal can be compared. If the expected type
        // is not found, the text stays unmasked and the comparison fails.
        if (at != std::string::npos) text.replace(at, member.size(), "\"transtype\":\t\"?\"");
        return text;
    }
};

TEST_P(HostKilled, PaymentIsReversedByTheNextHost) {
    KillDuring(kPayment, 1);
    // Has to be taken before the exchanges are cleared for the second host.
    const std::string payment = Members(0, 1);
    sim_.ClearExchanges();
    // Waits for the host to end, so that all its requests have been recorded before they are
    // counted.
    StartHost("7|0|OP1|||C1||||").Wait();
    EXPECT_EQ(TypesAtGateway(), (std::vector<int>{2, 7}));
    EXPECT_EQ(Members(0, 2), payment);
    EXPECT_FALSE(folder_.Exists("PENDING"));
}

TEST_P(HostKilled, RefundIsQueriedByTheNextHost) {
    KillDuring(kRefund, 5);
    sim_.ClearExchanges();
    // Ends the refund when its status query comes, which leaves the gateway free to answer the
    // host's own request normally.
    sim_.QueueFault(Reply("00", "退款成功"));
    StartHost("7|0|OP1|||C1||||").Wait();
    EXPECT_EQ(TypesAtGateway(), (std::vector<int>{6, 7}));
    EXPECT_NE(sim_.Exchanges().at(0).request.find("\"orderid\":\t\"ORD1\""), std::string::npos);
    EXPECT_FALSE(folder_.Exists("PENDING"));
}

const auto kFramingName = [](const testing::TestParamInfo<int>& info) {
    return "MisMode" + std::to_string(info.param);
};
INSTANTIATE_TEST_SUITE_P(Framings, Journal, testing::Values(0, 1), kFramingName);
// Needs its own line although the fixture derives from Journal: parameters are given per suite,
// and Journal's tests are not repeated here.
INSTANTIATE_TEST_SUITE_P(Framings, HostKilled, testing::Values(0, 1), kFramingName);

}  // namespace
