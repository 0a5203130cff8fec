// The pending-transaction journal: its entry survives a crash at any instant whole or not
// at all, a call settles what an earlier one left behind before its own request, and with
// the setting off nothing of it exists.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <future>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/pending_journal.h"
#include "platform/files.h"
#include "platform/held_file.h"
#include "core/trans_record.h"
#include "gateway_sim/gateway_sim.h"
#include "platform/test_hooks.h"
#include "support/abmcs_call.h"
#include "support/child_process.h"
#include "support/pinned_file.h"
#include "support/test_folder.h"
#include "support/test_call.h"

namespace {

using gateway_sim::Fault;
using gateway_sim::FaultKind;

constexpr char kCode[] = "281234567890123456";
const std::string kPayment = std::string("1|1250|OP1|||C1|SHOP1|") + kCode + "|1|";
constexpr char kRefund[] = "5|400|OP1||ORD1|C1||||";
constexpr char kReprint[] = "8|0|OP1|||C1||||";

Fault Never() {
    return {FaultKind::kNeverAnswer, 0, "", "", 0};
}
Fault Reply(const char* code, const char* result) {
    return {FaultKind::kReply, 0, code, result, 0};
}
Fault Delay(int ms) {
    return {FaultKind::kDelay, ms, "", "", 0};
}

constexpr char kUnprotectedText[] = "未决交易记录写不进磁盘（磁盘已满？），本笔交易不受保护";
constexpr char kSettlementLostText[] =
    "交易已完成，但未决交易记录删不掉也无法标记：请联系维护人员，重启收银程序前先处理";

// Waits up to ten seconds for the condition.
bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TransQrRecord SamplePayment() {
    TransQrRecord rec{};
    rec.TransType = kTransPayment;
    rec.ChannelNo = 2;
    rec.Amount = 1250;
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
    const size_t length = FormatPendingEntry(&rec, text, sizeof text);
    return std::string(text, length);
}

bool SameRecord(const TransQrRecord& a, const TransQrRecord& b) {
    return Entry(a) == Entry(b);
}

// The journal's check sum (FNV-1a), as a file of its own would be written.
uint32_t Fnv1a(const std::string& text) {
    uint32_t hash = 2166136261u;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}
std::string Hex8(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

// Writes the record's entry as a call does, and lets go of it as the call's end does; the
// entry's check in *check.
bool WriteEntry(const TransQrRecord& rec, std::string* check = nullptr) {
    std::string written;
    const bool ok = WritePendingEntry(TestLibraryFolder(), &rec, &written);
    ReleasePendingEntry();
    if (check != nullptr) *check = written;
    return ok;
}
PendingRead ReadEntry(TransQrRecord* rec) {
    std::string check;
    const PendingRead read = ReadPendingEntry(TestLibraryFolder(), rec, &check);
    ReleasePendingEntry();
    return read;
}

// The note a call writes when it settled the entry of that check but could not remove it.
std::string NoteOf(const std::string& check) {
    const std::string first = "settled check=" + check + "\n";
    return first + "note=" + Hex8(Fnv1a(first)) + "\n";
}

TEST(PendingEntry, ReadsBackWhatWasWritten) {
    const TransQrRecord rec = SamplePayment();
    const std::string text = Entry(rec);
    TransQrRecord read;
    ASSERT_TRUE(ParsePendingEntry(text.data(), text.size(), &read));
    EXPECT_EQ(read.TransType, kTransPayment);
    EXPECT_EQ(read.ChannelNo, 2);
    EXPECT_EQ(read.Amount, 1250);
    EXPECT_TRUE(Has(text, "\nAmount=12.50\n")) << text;
    EXPECT_STREQ(read.AuthCode, kCode);
    EXPECT_STREQ(read.ShopId, rec.ShopId);
    EXPECT_TRUE(SameRecord(read, rec));
}

// The entry with its amount line replaced and its check line made again (FNV-1a over what
// comes before it), as a build of its own would have written it.
std::string WithAmountLine(const std::string& entry, const std::string& amount) {
    std::string text = entry;
    const size_t at = text.find("\nAmount=") + 1;
    text.replace(at, text.find('\n', at) - at, "Amount=" + amount);
    text.erase(text.rfind("check="));
    return text + "check=" + Hex8(Fnv1a(text)) + "\n";
}

// Builds that held the amount as a double wrote seventeen digits of the yuan, unrounded: an
// entry they left is read as the whole cents they would have sent.
TEST(PendingEntry, AnEntryOfEarlierBuildsReadsAsWholeCents) {
    const std::string entry = Entry(SamplePayment());
    const struct {
        const char* amount;
        int64_t cents;
    } rows[] = {
        {"12.5", 1250},
        {"0.10000000000000001", 10},
        {"0.125", 12},
        {"1.0000000000000001e-05", 0},
        {"9999999999.9899998", 999999999999},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.amount);
        const std::string text = WithAmountLine(entry, row.amount);
        TransQrRecord read;
        ASSERT_TRUE(ParsePendingEntry(text.data(), text.size(), &read)) << text;
        EXPECT_EQ(read.Amount, row.cents);
    }
    // Not a number as a whole, or no amount of the system: no entry.
    for (const char* bad : {"12.5x", "-1", "1e12", "0x10", "inf", ""}) {
        SCOPED_TRACE(bad);
        const std::string text = WithAmountLine(entry, bad);
        TransQrRecord read;
        EXPECT_FALSE(ParsePendingEntry(text.data(), text.size(), &read));
    }
}

// Cut anywhere, or altered in one byte, an entry is no entry.
TEST(PendingEntry, CutOrAlteredIsDamaged) {
    const std::string text = Entry(SamplePayment());
    TransQrRecord read;
    for (size_t length = 0; length < text.size(); ++length) {
        EXPECT_FALSE(ParsePendingEntry(text.data(), length, &read)) << length;
    }
    for (const size_t at : {size_t{0}, size_t{12}, text.size() / 2, text.size() - 3}) {
        std::string altered = text;
        altered[at] = static_cast<char>(altered[at] ^ 0x01);
        EXPECT_FALSE(ParsePendingEntry(altered.data(), altered.size(), &read)) << at;
    }
    // Only payments and refunds are journalled.
    TransQrRecord query = SamplePayment();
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
    fresh.TransType = kTransRefund;
    CopyField(fresh.OrigOrderId, "ORD1");
    // The size of the whole entry on the disk, sealed where the system seals it.
    ASSERT_TRUE(WriteEntry(fresh));
    const size_t whole = folder.ReadBinary("PENDING").size();
    for (const bool oldEntry : {false, true}) {
        for (const size_t cut : {size_t{0}, size_t{1}, size_t{9}, whole / 2, whole - 1, whole}) {
            SCOPED_TRACE(std::to_string(cut) + (oldEntry ? " over an old entry" : ""));
            folder.Remove("PENDING");
            if (oldEntry) {
                ASSERT_TRUE(WriteEntry(old));
            }
            PlatformSetDurableWriteCutForTest(static_cast<long>(cut));
            const bool written = WriteEntry(fresh);
            PlatformSetDurableWriteCutForTest(-1);
            EXPECT_EQ(written, cut == whole);
            TransQrRecord read;
            const PendingRead state = ReadEntry(&read);
            if (cut == whole) {
                ASSERT_EQ(state, PendingRead::kEntry);
                EXPECT_TRUE(SameRecord(read, fresh));
            } else if (oldEntry) {
                ASSERT_EQ(state, PendingRead::kEntry);
                EXPECT_TRUE(SameRecord(read, old));
            } else {
                EXPECT_EQ(state, PendingRead::kNone);
            }
        }
    }
}

// At rest the entry is for this account only: sealed by the system's data protection on
// Windows (no payment code in the file), readable by its owner only on POSIX. A file cut or
// altered is told from one that is whole but cannot be unsealed, each in its own words.
TEST(PendingEntry, AtRestOnlyThisAccountReadsIt) {
    TestFolder folder;
    const TransQrRecord rec = SamplePayment();
    ASSERT_TRUE(WriteEntry(rec));
    std::string onDisk = folder.ReadBinary("PENDING");
    TransQrRecord read;
    ASSERT_EQ(ReadEntry(&read), PendingRead::kEntry);
    EXPECT_TRUE(SameRecord(read, rec));
    onDisk[onDisk.size() / 2] = static_cast<char>(onDisk[onDisk.size() / 2] ^ 0x01);
    folder.Write("PENDING", onDisk);
    EXPECT_EQ(ReadEntry(&read), PendingRead::kDamaged);
    EXPECT_TRUE(Has(folder.LogText(), "is damaged: its check does not match: cut or altered\n"));
#ifdef _WIN32
    EXPECT_EQ(onDisk.find(kCode), std::string::npos);
    // Whole as a file, but sealed for nobody here.
    const std::string sealed = "not sealed by this account";
    folder.Write("PENDING", "PENDING sealed 1 " + Hex8(Fnv1a(sealed)) + "\n" + sealed);
    EXPECT_EQ(ReadEntry(&read), PendingRead::kDamaged);
    EXPECT_TRUE(Has(folder.LogText(), "is damaged: it cannot be unsealed for this account\n"));
#else
    struct stat status;
    ASSERT_EQ(stat(folder.File("PENDING").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
#endif
}

// An entry held by its call is not another call's to read and act on, in this process or
// another: it is busy until its holder lets go (or ends). Plain readers still see it.
TEST(PendingEntry, HeldEntryIsBusyForEveryOtherHolder) {
    TestFolder folder;
    const TransQrRecord rec = SamplePayment();
    std::string check;
    ASSERT_TRUE(WritePendingEntry(TestLibraryFolder(), &rec, &check));
    const std::string path = folder.File("PENDING");
    std::string content;
    HeldFile other = kNoHeldFile;
    EXPECT_EQ(PlatformHoldAndReadFile(path.c_str(), &content, 65536, &other), HeldFileRead::kBusy);
    EXPECT_EQ(other, kNoHeldFile);
    EXPECT_EQ(PlatformReadSmallFile(path.c_str(), &content, 65536), SmallFileRead::kRead);
    ReleasePendingEntry();
    EXPECT_EQ(PlatformHoldAndReadFile(path.c_str(), &content, 65536, &other), HeldFileRead::kRead);
    TransQrRecord read;
    EXPECT_EQ(ReadPendingEntry(TestLibraryFolder(), &read, &check), PendingRead::kBusy);
    PlatformReleaseHeldFile(&other);
    EXPECT_EQ(ReadEntry(&read), PendingRead::kEntry);
    EXPECT_TRUE(SameRecord(read, rec));
}

// The whole call, against the simulator, with the journal on.
class Journal : public testing::TestWithParam<int> {
protected:
    Journal() : sim_(GetParam()) {}
    void SetUp() override {
        ASSERT_TRUE(sim_.Start());
        Configure("");
    }
    void TearDown() override {
        sim_.Stop();
        EXPECT_EQ(folder_.LogText().find(kCode), std::string::npos);
    }
    void Configure(const std::string& extra, uint16_t port = 0) {
        const std::string p = std::to_string(port != 0 ? port : sim_.Port());
        folder_.Write("mis.ini", "[MISINFO]\n" + extra +
                                     "\nPENDINGJOURNAL=1\nSILENCERUN=1\nMIS_SERVER_IP=127.0.0.1"
                                     "\nMIS_SERVER_PORT=" +
                                     p + "\nTIME_OUT=1\n[WAINFO]\nMISMODE=" +
                                     std::to_string(GetParam()) + "\nQRSERVERPORT=" + p + "\n");
    }
    AbmcsAnswer Call(const std::string& request) {
        sim_.ClearExchanges();
        return CallAbmcs(request);
    }
    // The call runs on a thread of its own while `meanwhile` runs on the test's.
    AbmcsAnswer CallWhile(const std::string& request, const std::function<void()>& meanwhile) {
        sim_.ClearExchanges();
        std::future<AbmcsAnswer> call = std::async(std::launch::async, CallAbmcs, request);
        meanwhile();
        return call.get();
    }
    std::vector<int> TypesAtGateway() const {
        std::vector<int> types;
        for (const auto& exchange : sim_.Exchanges()) types.push_back(exchange.transType);
        return types;
    }
    // A payment whose answer never comes and whose three reversals fail: its entry stays.
    void LeaveAPaymentOpen() {
        sim_.QueueFault(Never());
        for (int i = 0; i < 3; ++i) sim_.QueueFault(Reply("96", "系统故障"));
        const AbmcsAnswer answer = Call(kPayment);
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
    const std::string paymentRequest = sim_.Exchanges().at(0).request;
    const size_t historyBefore = Lines(folder_.HistoryText()).size();

    const AbmcsAnswer answer = Call(kPayment);
    EXPECT_EQ(answer.fields.at(0), "00") << answer.response;
    EXPECT_EQ(TypesAtGateway(), (std::vector<int>{2, 1}));
    // The reversal carries the payment's members as sent.
    std::string reversal = sim_.Exchanges().at(0).request;
    const size_t type = reversal.find("\"transtype\":\t\"2\"");
    ASSERT_NE(type, std::string::npos);
    reversal.replace(type, strlen("\"transtype\":\t\"2\""), "\"transtype\":\t\"1\"");
    EXPECT_EQ(reversal, paymentRequest);
    // One history line for the reversal, one for the payment; no entry is left.
    EXPECT_EQ(Lines(folder_.HistoryText()).size(), historyBefore + 2);
    EXPECT_FALSE(folder_.Exists("PENDING"));
    EXPECT_NE(folder_.LogText().find("]pending journal: settled, its entry goes\n"),
              std::string::npos);
}

TEST_P(Journal, RefundLeftOpenIsQueriedBeforeTheNextRequest) {
    Configure("REFUNDCHK=1");
    sim_.QueueFault(Never());
    sim_.QueueFault(Reply("05", "处理中"));
    Call(kRefund);
    ASSERT_TRUE(folder_.Exists("PENDING"));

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
    Configure("", ClosedLoopbackPort());
    AbmcsAnswer answer = Call(kPayment);
    EXPECT_EQ(answer.status, -20);
    EXPECT_EQ(answer.fields.at(0), "FN");
    EXPECT_EQ(answer.fields.at(8), "末笔交易未完成请重印末笔");
    EXPECT_TRUE(folder_.Exists("PENDING"));
    EXPECT_NE(folder_.LogText().find("]pending journal: still without an outcome, entry kept\n"),
              std::string::npos);

    answer = Call(kReprint);
    EXPECT_NE(answer.status, -20);
    EXPECT_EQ(answer.fields.at(8), "连接银行支付网关错误");

    Configure("");
    answer = Call(kPayment);
    EXPECT_EQ(answer.fields.at(0), "00");
    EXPECT_EQ(TypesAtGateway(), (std::vector<int>{2, 1}));
    EXPECT_FALSE(folder_.Exists("PENDING"));
}

// The moved-aside copies of damaged entries in the folder.
int EntriesSetAside(const TestFolder& folder) {
    int aside = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder.Path())) {
        if (file.path().filename().string().rfind("PENDING.damaged.", 0) == 0) ++aside;
    }
    return aside;
}

// A damaged entry cannot say whether its payment was taken: it is moved aside, never acted
// on, and the calls are refused as after an unfinished transaction until the gateway answers
// a reprint (which tells the host the last transaction that stands). The cashier is told
// once, with the moved file's name; the log says what is wrong with the file.
TEST_P(Journal, DamagedEntryKeepsTheLastTransactionOpenUntilAReprint) {
    std::string whole = Entry(SamplePayment());
    {
        const TransQrRecord rec = SamplePayment();
        ASSERT_TRUE(WriteEntry(rec));
        whole = folder_.ReadBinary("PENDING");
        folder_.Remove("PENDING");
    }
    // A file without the first line of a sealed entry is one that an earlier build wrote:
    // on Windows only the seal can say whether it is whole.
#ifdef _WIN32
    const char* const kHeadless = "it cannot be unsealed (sealed by an earlier build";
#else
    const char* const kHeadless = "its check does not match";
#endif
    std::string flipped = whole;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x01);
    const struct {
        const char* name;
        std::string content;  // "" with `folder`: a folder in its place
        bool folder;
        const char* logged;
    } rows[] = {
        {"cut in half", whole.substr(0, whole.size() / 2), false, "its check does not match"},
        {"one byte changed", flipped, false, "its check does not match"},
        {"rubbish", "rubbish\n", false, kHeadless},
        {"empty", "", false, kHeadless},
        {"larger than any entry", std::string(9000, 'x'), false, "is larger than any entry"},
        {"a folder", "", true, "is no plain file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordedMessageBoxes::Clear();
        const size_t logBefore = folder_.LogText().size();
        const int asideBefore = EntriesSetAside(folder_);
        if (row.folder) {
            std::filesystem::create_directory(folder_.File("PENDING"));
        } else {
            folder_.Write("PENDING", row.content);
        }
        AbmcsAnswer answer = Call(kPayment);
        EXPECT_EQ(answer.status, -20);
        EXPECT_EQ(answer.fields.at(8), "末笔交易未完成请重印末笔");
        EXPECT_TRUE(TypesAtGateway().empty());
        EXPECT_FALSE(folder_.Exists("PENDING"));
        EXPECT_EQ(EntriesSetAside(folder_), asideBefore + 1);
        const std::string log = folder_.LogText().substr(logBefore);
        EXPECT_TRUE(Has(log, row.logged)) << log;
        EXPECT_TRUE(Has(log, "]pending journal: a damaged entry was moved aside to ")) << log;
        ASSERT_EQ(RecordedMessageBoxes::Texts().size(), 1u);
        EXPECT_TRUE(Has(RecordedMessageBoxes::Texts()[0], "PENDING.damaged."));

        // Refused again, without another word to the cashier, until a reprint is answered.
        RecordedMessageBoxes::Clear();
        EXPECT_EQ(Call(kPayment).status, -20);
        EXPECT_TRUE(RecordedMessageBoxes::Texts().empty());
        answer = Call(kReprint);
        EXPECT_NE(answer.status, -20);
        EXPECT_EQ(TypesAtGateway(), std::vector<int>{9});
        answer = Call(kPayment);
        EXPECT_EQ(answer.fields.at(0), "00") << answer.response;
        EXPECT_EQ(TypesAtGateway(), std::vector<int>{1});
    }
}

// Only a call that settled its entry writes the note beside it, so a note that cannot be
// read may have been this entry's: it is no licence to reverse. The entry goes aside as a
// damaged one does; a whole note of another entry says nothing, and the payment left open
// is reversed as ever.
TEST_P(Journal, DamagedSettlementNoteIsNoLicenceToReverse) {
    std::string check;
    {
        const TransQrRecord rec = SamplePayment();
        ASSERT_TRUE(WriteEntry(rec, &check));
    }
    const std::string note = NoteOf(check);
    std::string digit = note;
    digit[strlen("settled check=")] = digit[strlen("settled check=")] == '0' ? '1' : '0';
    std::string crlf;
    for (const char c : note) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const struct {
        const char* name;
        std::string content;
        bool folder;
        bool reversed;
    } rows[] = {
        {"one hex digit changed", digit, false, false},
        {"random bytes", "\x13\x9c\xff\x01settled\n", false, false},
        {"empty", "", false, false},
        {"CR LF line ends", crlf, false, false},
        {"longer than any note", note + std::string(4100, 'x'), false, false},
        {"without its own check, as earlier builds wrote it", "settled check=" + check + "\n",
         false, false},
        {"a folder", "", true, false},
        {"a whole note of another entry", NoteOf("0badcafe"), false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LeaveAPaymentOpen();
        RecordedMessageBoxes::Clear();
        if (row.folder) {
            std::filesystem::create_directory(folder_.File("PENDING.settled"));
        } else {
            folder_.Write("PENDING.settled", row.content);
        }
        const size_t logBefore = folder_.LogText().size();
        AbmcsAnswer answer = Call(kPayment);
        const std::string log = folder_.LogText().substr(logBefore);
        if (row.reversed) {
            EXPECT_EQ(answer.fields.at(0), "00");
            EXPECT_EQ(TypesAtGateway(), (std::vector<int>{2, 1}));
        } else {
            EXPECT_EQ(answer.status, -20);
            EXPECT_TRUE(TypesAtGateway().empty());
            EXPECT_TRUE(Has(log, "pending journal: the settlement note ")) << log;
            EXPECT_TRUE(Has(log, "the entry beside a damaged settlement note was moved aside to "))
                << log;
            EXPECT_EQ(RecordedMessageBoxes::Texts().size(), 1u);
            EXPECT_EQ(Call(kReprint).status, 0);
        }
        EXPECT_FALSE(folder_.Exists("PENDING"));
        std::filesystem::remove_all(folder_.File("PENDING.settled"));
    }
}

// A call that answered the host is never undone by a later one, whatever holds its entry on
// the disk: the settlement is noted beside the entry, or, when even that cannot be written,
// kept by the process and told to the cashier.
TEST_P(Journal, AnsweredPaymentIsNeverReversedLater) {
    for (const bool noteBlocked : {false, true}) {
        SCOPED_TRACE(noteBlocked ? "no note can be written either" : "the note is written");
        RecordedMessageBoxes::Clear();
        const size_t logBefore = folder_.LogText().size();
        if (noteBlocked) std::filesystem::create_directory(folder_.File("PENDING.settled.tmp"));
        PinnedFile pin;
        bool pinned = false;
        sim_.QueueFault(Delay(500));
        AbmcsAnswer answer = CallWhile(kPayment, [&] {
            // The entry is pinned while the payment waits for its answer.
            ASSERT_TRUE(Eventually([&] { return folder_.Exists("PENDING"); }));
            pinned = pin.Pin(folder_.File("PENDING"));
        });
        if (!pinned) GTEST_SKIP() << "this system lets the test pin no file (immutable flag)";
        EXPECT_EQ(answer.fields.at(0), "00");
        EXPECT_TRUE(folder_.Exists("PENDING"));
        const std::string log = folder_.LogText().substr(logBefore);
        // The settlement is logged before the removal is tried, and then what became of it.
        EXPECT_TRUE(Has(log, "]pending journal: the transaction is settled, its entry goes\n"));
        if (noteBlocked) {
            EXPECT_TRUE(Has(log, "could neither be removed nor marked settled in"));
            EXPECT_EQ(RecordedMessageBoxes::Texts(), std::vector<std::string>{kSettlementLostText});
        } else {
            EXPECT_TRUE(Has(log, "could not be removed: marked settled in"));
            EXPECT_TRUE(folder_.Exists("PENDING.settled"));
            EXPECT_TRUE(RecordedMessageBoxes::Texts().empty());
        }

        // Still pinned: the next payment sends no reversal; its own entry cannot be written,
        // so it goes unprotected and the cashier is told.
        RecordedMessageBoxes::Clear();
        answer = Call(kPayment);
        EXPECT_EQ(answer.fields.at(0), "00");
        EXPECT_EQ(TypesAtGateway(), std::vector<int>{1});
        EXPECT_EQ(RecordedMessageBoxes::Texts(), std::vector<std::string>{kUnprotectedText});

        // Released: the entry goes with its note, and again nothing is reversed.
        pin.Release();
        std::filesystem::remove(folder_.File("PENDING.settled.tmp"));
        EXPECT_EQ(Call(kPayment).fields.at(0), "00");
        EXPECT_EQ(TypesAtGateway(), std::vector<int>{1});
        EXPECT_FALSE(folder_.Exists("PENDING"));
        EXPECT_FALSE(folder_.Exists("PENDING.settled"));
        EXPECT_TRUE(Has(folder_.LogText(), "]pending journal: entries can be written again\n"));
        EXPECT_TRUE(Has(folder_.LogText(),
                        "]pending journal: the entry left was settled by its own call: not acted "
                        "on\n"));
    }
}

// The entry stays until the response is in the host's buffer: a call that dies while it
// prints (here, in the pause between two copies of a serial receipt) leaves it for the next
// call.
const TestFolder* g_printingFolder = nullptr;
bool g_entryWhilePrinting = false;
void PauseOfThePrint(unsigned ms) {
    if (ms != 3000) return;
    g_entryWhilePrinting = g_printingFolder->Exists("PENDING");
    throw std::runtime_error("the host dies while it prints");
}

TEST_P(Journal, EntryOutlivesThePrint) {
    Configure("");
    folder_.Write("mis.ini",
                  folder_.ReadText("mis.ini") +
                      "[Parameter Assign]\nQRPRINTFLAG=1\nQRPRINT_COM=COM9\n"
                      "[PRINTINFO]\nQRPRINT_TYPE=3\n[PosixDevices]\nCOM9=/nonexistent\n");
    g_printingFolder = &folder_;
    g_entryWhilePrinting = false;
    PlatformSetSleepForTest(PauseOfThePrint);
    const AbmcsAnswer answer = Call(kPayment);
    PlatformSetSleepForTest(nullptr);
    EXPECT_EQ(answer.fields.at(0), "FN");
    EXPECT_TRUE(g_entryWhilePrinting);
    ASSERT_TRUE(folder_.Exists("PENDING"));

    // The host never heard "00": the next call reverses the payment.
    Configure("");
    EXPECT_EQ(Call(kPayment).fields.at(0), "00");
    EXPECT_EQ(TypesAtGateway(), (std::vector<int>{2, 1}));
}

// A payment the gateway never saw: its reversals are answered "25". Each later call sends
// one round of them, refuses its own request and sends nothing for it; a reprint that the
// gateway answers has told the till its last transaction, and settles the entry.
TEST_P(Journal, ReprintSettlesWhatTheGatewayNeverSaw) {
    const auto neverSeen = [this] {
        for (int i = 0; i < 3; ++i) sim_.QueueFault(Reply("25", "原交易不存在"));
    };
    sim_.QueueFault(Reply("NR", "接收银行返回超时"));
    neverSeen();
    EXPECT_EQ(Call(kPayment).fields.at(8), "订单将自动关闭");
    EXPECT_EQ(TypesAtGateway(), (std::vector<int>{1, 2, 2, 2}));
    ASSERT_TRUE(folder_.Exists("PENDING"));

    neverSeen();
    AbmcsAnswer answer = Call(kPayment);
    EXPECT_EQ(answer.status, -20);
    EXPECT_EQ(TypesAtGateway(), (std::vector<int>{2, 2, 2}));

    neverSeen();
    answer = Call(kReprint);
    EXPECT_NE(answer.status, -20);
    EXPECT_EQ(TypesAtGateway(), (std::vector<int>{2, 2, 2, 9}));
    EXPECT_FALSE(folder_.Exists("PENDING"));
    EXPECT_TRUE(Has(folder_.LogText(), "]pending journal: the gateway answered the reprint"));

    EXPECT_EQ(Call(kPayment).fields.at(0), "00");
    EXPECT_EQ(TypesAtGateway(), std::vector<int>{1});
}

// A journal that cannot be written does not stop the shop: the payment goes, and the
// cashier is told once that it is not protected.
TEST_P(Journal, UnwritableJournalPaysAndTellsTheCashier) {
    std::filesystem::create_directory(folder_.File("PENDING.tmp"));
    RecordedMessageBoxes::Clear();
    EXPECT_EQ(Call(kPayment).fields.at(0), "00");
    EXPECT_EQ(TypesAtGateway(), std::vector<int>{1});
    EXPECT_EQ(RecordedMessageBoxes::Texts(), std::vector<std::string>{kUnprotectedText});
    EXPECT_TRUE(Has(folder_.LogText(), "]pending journal: the entry could not be written to "));

    std::filesystem::remove(folder_.File("PENDING.tmp"));
    RecordedMessageBoxes::Clear();
    EXPECT_EQ(Call(kPayment).fields.at(0), "00");
    EXPECT_TRUE(RecordedMessageBoxes::Texts().empty());
    EXPECT_TRUE(Has(folder_.LogText(), "]pending journal: entries can be written again\n"));
}

#ifndef _WIN32
// A named pipe in the entry's place holds no call: it is no entry, and goes aside as a
// damaged one does.
TEST_P(Journal, NamedPipeIsADamagedEntry) {
    ASSERT_EQ(mkfifo(folder_.File("PENDING").c_str(), 0600), 0);
    std::future<AbmcsAnswer> call =
        std::async(std::launch::async, [this] { return Call(kPayment); });
    if (call.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the stuck call go before the test fails.
        const int writer = open(folder_.File("PENDING").c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
        call.wait();
        FAIL() << "the call waited on the named pipe";
    }
    EXPECT_EQ(call.get().status, -20);
    EXPECT_FALSE(folder_.Exists("PENDING"));
    EXPECT_TRUE(Has(folder_.LogText(), "is no plain file"));
    EXPECT_TRUE(Has(folder_.LogText(), "]pending journal: a damaged entry was moved aside to "));
}
#endif

// With the setting off, or absent, a call never writes an entry and never reads one.
TEST_P(Journal, OffMeansNoJournal) {
    for (const char* setting : {"PENDINGJOURNAL=0", ""}) {
        folder_.Write("mis.ini", std::string("[MISINFO]\n") + setting +
                                     "\nSILENCERUN=1\nMIS_SERVER_IP=127.0.0.1\nMIS_SERVER_PORT=" +
                                     std::to_string(sim_.Port()) + "\nTIME_OUT=1\n[WAINFO]\n" +
                                     "MISMODE=" + std::to_string(GetParam()) +
                                     "\nQRSERVERPORT=" + std::to_string(sim_.Port()) + "\n");
        sim_.QueueFault(Never());
        for (int i = 0; i < 3; ++i) sim_.QueueFault(Reply("96", "x"));
        Call(kPayment);
        EXPECT_FALSE(folder_.Exists("PENDING"));
        folder_.Write("PENDING", Entry(SamplePayment()));
        EXPECT_EQ(Call(kPayment).fields.at(0), "00");
        EXPECT_EQ(TypesAtGateway(), std::vector<int>{1});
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
        while (sim_.Exchanges().size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(sim_.Exchanges().size(), count);
    }
    void KillDuring(const std::string& request, int type) {
        Configure("TIME_OUT=30\nREFUNDCHK=1");
        sim_.ClearExchanges();
        sim_.QueueFault(Never());
        ChildProcess host = StartHost(request);
        WaitForRequests(1);
        ASSERT_EQ(sim_.Exchanges().at(0).transType, type);
        host.Kill();
        ASSERT_TRUE(folder_.Exists("PENDING"));
    }
    std::string Members(size_t exchange, int type) {
        std::string text = sim_.Exchanges().at(exchange).request;
        const std::string member = "\"transtype\":\t\"" + std::to_string(type) + "\"";
        const size_t at = text.find(member);
        if (at != std::string::npos) text.replace(at, member.size(), "\"transtype\":\t\"?\"");
        return text;
    }
};

TEST_P(HostKilled, PaymentIsReversedByTheNextHost) {
    KillDuring(kPayment, 1);
    const std::string payment = Members(0, 1);
    sim_.ClearExchanges();
    StartHost("7|0|OP1|||C1||||").Wait();
    EXPECT_EQ(TypesAtGateway(), (std::vector<int>{2, 7}));
    EXPECT_EQ(Members(0, 2), payment);
    EXPECT_FALSE(folder_.Exists("PENDING"));
}

TEST_P(HostKilled, RefundIsQueriedByTheNextHost) {
    KillDuring(kRefund, 5);
    sim_.ClearExchanges();
    sim_.QueueFault(Reply("00", "退款成功"));
    StartHost("7|0|OP1|||C1||||").Wait();
    EXPECT_EQ(TypesAtGateway(), (std::vector<int>{6, 7}));
    EXPECT_NE(sim_.Exchanges().at(0).request.find("\"orderid\":\t\"ORD1\""), std::string::npos);
    EXPECT_FALSE(folder_.Exists("PENDING"));
}

#ifndef _WIN32
// The host dies while the serial printer prints the receipt (a pseudo-terminal stands in
// for it): it never heard "00", so the next host reverses the payment.
TEST_P(HostKilled, KilledWhilePrintingIsReversedByTheNextHost) {
    const int printer = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char slave[128];
    ASSERT_TRUE(printer >= 0 && grantpt(printer) == 0 && unlockpt(printer) == 0 &&
                ptsname_r(printer, slave, sizeof slave) == 0);
    Configure("TIME_OUT=30");
    folder_.Write("mis.ini", folder_.ReadText("mis.ini") +
                                 "[Parameter Assign]\nQRPRINTFLAG=1\nQRPRINT_COM=COM9\n"
                                 "[PRINTINFO]\nQRPRINT_TYPE=3\n[PosixDevices]\nCOM9=" +
                                 slave + "\n");
    sim_.ClearExchanges();
    ChildProcess host = StartHost(kPayment);
    // The first receipt copy reaches the printer: the host is printing.
    char bytes[256];
    EXPECT_TRUE(Eventually([&] { return read(printer, bytes, sizeof bytes) > 0; }));
    host.Kill();
    close(printer);
    ASSERT_EQ(TypesAtGateway(), std::vector<int>{1});
    ASSERT_EQ(sim_.Exchanges().at(0).respCode, "00");
    ASSERT_TRUE(folder_.Exists("PENDING"));

    Configure("");
    sim_.ClearExchanges();
    StartHost("7|0|OP1|||C1||||").Wait();
    EXPECT_EQ(TypesAtGateway(), (std::vector<int>{2, 7}));
    EXPECT_FALSE(folder_.Exists("PENDING"));
}
#endif

// Two host programs on one library folder take turns: the second waits a few seconds for
// the first's call, and when that is not over by then it is turned away, touching nothing.
// The first's payment is never reversed.
TEST_P(HostKilled, SecondHostOnTheFolderWaitsOrIsTurnedAway) {
    const struct {
        const char* name;
        int answerAfterMs;
        std::vector<int> types;
        bool turnedAway;
    } rows[] = {
        {"the first answers within the wait", 1500, {1, 1}, false},
        {"the first answers after the wait", 8000, {1}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Configure("TIME_OUT=30");
        sim_.ClearExchanges();
        sim_.QueueFault(Delay(row.answerAfterMs));
        ChildProcess first = StartHost(kPayment);
        WaitForRequests(1);
        ChildProcess second = StartHost(kPayment);
        second.Wait();
        EXPECT_EQ(Has(folder_.LogText(), "another call is running, this one is refused"),
                  row.turnedAway);
        first.Wait();
        EXPECT_EQ(TypesAtGateway(), row.types);
        for (const auto& exchange : sim_.Exchanges()) EXPECT_EQ(exchange.respCode, "00");
        EXPECT_FALSE(folder_.Exists("PENDING"));
        folder_.Remove(folder_.TodayLogName());
    }
}

// The folder's lock is not all that keeps two hosts apart: the entry of a payment is held by
// its call. With the lock file deleted while the first host's payment waits for its answer,
// or a folder in the lock file's place from the start, the second host's call finds the
// entry held and is turned away; the first's payment is never reversed.
TEST_P(HostKilled, SecondHostNeverActsOnARunningPaymentWhateverTheLockFile) {
    for (const bool folderInPlace : {false, true}) {
        SCOPED_TRACE(folderInPlace ? "a folder in the lock file's place" : "the lock file deleted");
        Configure("TIME_OUT=30");
        std::filesystem::remove_all(folder_.File("ABMCS.lock"));
        if (folderInPlace) std::filesystem::create_directory(folder_.File("ABMCS.lock"));
        sim_.ClearExchanges();
        sim_.QueueFault(Delay(4000));
        ChildProcess first = StartHost(kPayment);
        WaitForRequests(1);
        if (!folderInPlace) {
            std::error_code error;
            std::filesystem::remove(folder_.File("ABMCS.lock"), error);
        }
        // Windows keeps a lock file while it is held: deleting it is refused, and the second
        // host takes its turn after the first, as ever.
        const bool lockKept = !folderInPlace && folder_.Exists("ABMCS.lock");
#ifndef _WIN32
        EXPECT_FALSE(lockKept);
#endif
        ChildProcess second = StartHost(kPayment);
        second.Wait();
        // Turned away at once, not after waiting out the first's answer.
        const bool firstStillRunning = first.Running();
        EXPECT_EQ(first.Wait(), 0);
        EXPECT_EQ(Has(folder_.LogText(), "another call is running, this one is refused"),
                  !lockKept);
        if (!lockKept) {
            EXPECT_TRUE(Has(folder_.LogText(), "is held by its call, which still runs"));
            EXPECT_TRUE(firstStillRunning);
        }
        EXPECT_EQ(TypesAtGateway(), lockKept ? (std::vector<int>{1, 1}) : std::vector<int>{1});
        for (const auto& exchange : sim_.Exchanges()) EXPECT_EQ(exchange.respCode, "00");
        EXPECT_FALSE(folder_.Exists("PENDING"));
        folder_.Remove(folder_.TodayLogName());
    }
    std::filesystem::remove_all(folder_.File("ABMCS.lock"));
}

const auto kFramingName = [](const testing::TestParamInfo<int>& info) {
    return "MisMode" + std::to_string(info.param);
};
INSTANTIATE_TEST_SUITE_P(Framings, Journal, testing::Values(0, 1), kFramingName);
INSTANTIATE_TEST_SUITE_P(Framings, HostKilled, testing::Values(0, 1), kFramingName);

}  // namespace
