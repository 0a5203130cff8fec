// The operator prompts and the progress line on a terminal. A pseudo-terminal stands in for
// the till's: the test is the cashier at its master side, typing keys and reading what the
// prompts show (UTF-8, hence the u8 texts below; the log stays GBK).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>

#include "core/trans_record.h"
#include "gateway_sim/gateway_sim.h"
#include "platform/clock.h"
#include "platform/close_target.h"
#include "platform/terminal.h"
#include "platform/test_hooks.h"
#include "support/abmcs_call.h"
#include "support/test_folder.h"
#include "support/throwing_exchange.h"
#include "ui/input_dialogs.h"
#include "ui/progress_dialog.h"

namespace {

using std::chrono::seconds;

// Long enough for a loaded sanitizer build; only a prompt that hangs ever waits this long.
constexpr auto kPatience = seconds(10);

const std::string kDigits = "1234567890123456789012345678901234567890123456789";

std::string Digits(size_t count) {
    return kDigits.substr(0, count);
}

class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
            ptsname_r(master_, name, sizeof name) != 0) {
            return;
        }
        path_ = name;
        // Held open by the test as well, so the terminal stays up between prompts and its
        // settings can be read after one.
        slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~PseudoTerminal() {
        if (slave_ >= 0) close(slave_);
        HangUp();
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Ready() const { return slave_ >= 0; }
    const std::string& Path() const { return path_; }

    void Type(const std::string& keys) const {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Reads the terminal until `text` appears after what earlier waits found; true when it
    // did, and the next wait starts behind it.
    bool WaitFor(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            const size_t at = shown_.find(text, seen_);
            if (at != std::string::npos) {
                seen_ = at + text.size();
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline || master_ < 0) return false;
            pollfd wait{master_, POLLIN, 0};
            if (poll(&wait, 1, 50) <= 0) continue;
            char bytes[512];
            const ssize_t got = read(master_, bytes, sizeof bytes);
            if (got > 0) shown_.append(bytes, static_cast<size_t>(got));
        }
    }
    const std::string& Shown() const { return shown_; }

    // Reads what the terminal still shows until it has been quiet for a moment; the next
    // wait starts behind all of it.
    void Drain() {
        for (;;) {
            pollfd wait{master_, POLLIN, 0};
            if (master_ < 0 || poll(&wait, 1, 100) <= 0) break;
            char bytes[512];
            const ssize_t got = read(master_, bytes, sizeof bytes);
            if (got <= 0) break;
            shown_.append(bytes, static_cast<size_t>(got));
        }
        seen_ = shown_.size();
    }

    void HangUp() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

    bool Settings(termios* out) const { return tcgetattr(slave_, out) == 0; }

    // Keys that reached the terminal and that nobody has read.
    bool InputPending() const {
        pollfd wait{slave_, POLLIN, 0};
        return poll(&wait, 1, 0) > 0;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::string shown_;
    size_t seen_ = 0;
};

struct Answer {
    int result;
    std::string entry;
};

using Dialog = std::function<int(char* out, size_t size)>;

// The order-number dialog as a transaction of `transType` asks it.
Dialog OrderIdDialog(int transType) {
    return [transType](char* out, size_t size) { return RunOrderIdDialog(transType, out, size); };
}

std::atomic<bool> g_release{false};

// A dialog running on a thread of its own while the test plays the cashier. One that is
// still waiting when the test is done with it (a fault, or a failed assertion) is ended by
// hanging up its terminal, so the test fails instead of hanging.
template <typename T>
class Running {
public:
    Running(PseudoTerminal* pty, std::future<T> pending)
        : pty_(pty), pending_(std::move(pending)) {}
    ~Running() {
        if (pending_.valid()) Wait();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    T Get() {
        Wait();
        return pending_.get();
    }

private:
    void Wait() {
        if (pending_.wait_for(kPatience) == std::future_status::ready) return;
        ADD_FAILURE() << "still waiting; the terminal showed: " << pty_->Shown();
        g_release = true;
        pty_->HangUp();
        pending_.wait();
    }

    PseudoTerminal* pty_;
    std::future<T> pending_;
};

Running<Answer> Ask(PseudoTerminal* pty, Dialog dialog) {
    return Running<Answer>(pty, std::async(std::launch::async, [dialog] {
                               char entry[64] = "unchanged";
                               const int result = dialog(entry, sizeof entry);
                               return Answer{result, entry};
                           }));
}

class TerminalTest : public testing::Test {
protected:
    void SetUp() override {
        if (!pty_.Ready()) GTEST_SKIP() << "no pseudo-terminal on this system";
        PlatformSetTerminalPathForTest(pty_.Path().c_str());
        ASSERT_TRUE(pty_.Settings(&before_));
    }
    void TearDown() override { PlatformSetTerminalPathForTest(nullptr); }

    // The prompt gave the terminal back as it found it.
    void ExpectSettingsRestored() const {
        termios after{};
        ASSERT_TRUE(pty_.Settings(&after));
        EXPECT_EQ(after.c_lflag, before_.c_lflag);
        EXPECT_EQ(after.c_iflag, before_.c_iflag);
        EXPECT_EQ(after.c_oflag, before_.c_oflag);
    }

    size_t CountShown(const std::string& text) const {
        size_t count = 0;
        for (size_t at = pty_.Shown().find(text); at != std::string::npos;
             at = pty_.Shown().find(text, at + 1)) {
            ++count;
        }
        return count;
    }

    TestFolder folder_;
    PseudoTerminal pty_;
    termios before_{};
};

const std::string kScan = u8"请扫描支付条码！！";
const std::string kWrongLength = u8"输入错误：输入长度错误";
const std::string kEmpty = u8"输入错误：输入信息为空";

// ---- code scan ------------------------------------------------------------------------

struct AcceptedRow {
    const char* name;
    std::string keys;
    std::string entry;
};

TEST_F(TerminalTest, CodeScanTakesEighteenOrNineteenDigitsAndOnlyDigits) {
    const AcceptedRow rows[] = {
        {"18 digits", Digits(18) + "\r", Digits(18)},
        {"19 digits", Digits(19) + "\r", Digits(19)},
        {"line feed is Enter too", Digits(18) + "\n", Digits(18)},
        // Letters and other text cannot go into the number field.
        {"letters ignored", "12ab34567890123456 78x\r", Digits(18)},
        {"non-digit bytes of pasted text ignored",
         "1234567890\xe4\xb8\xad"
         "123456789\r",
         Digits(19)},
        // Arrow keys and Alt with a key send sequences that begin with Esc; none cancels.
        {"key sequences ignored", "\x1b[D123456789\x1bOA012345678\x1b[1;5C\x1bx9\r", Digits(19)},
    };
    for (const AcceptedRow& row : rows) {
        SCOPED_TRACE(row.name);
        pty_.Drain();
        auto answer = Ask(&pty_, RunCodeScanDialog);
        ASSERT_TRUE(pty_.WaitFor(kScan));
        pty_.Type(row.keys);
        const Answer got = answer.Get();
        EXPECT_EQ(got.result, kDialogOk);
        EXPECT_EQ(got.entry, row.entry);
        EXPECT_EQ(pty_.Shown().find(kWrongLength), std::string::npos);
        ExpectSettingsRestored();
    }
}

struct RefusedRow {
    const char* name;
    std::string keys;
    std::string echoed;  // what the terminal showed of the keys before the message
    std::string scan;    // the next scan, the whole of the entry that is then taken
};

// A scanner types its digits and Enter without looking: after a refused entry the next scan
// must be the whole entry, not be appended to the refused one.
TEST_F(TerminalTest, CodeScanRefusesOtherLengthsAndAsksAgainWithAnEmptyEntry) {
    const RefusedRow rows[] = {
        {"17 digits", Digits(17) + "\r", Digits(17), Digits(18) + "\r"},
        {"20 digits", Digits(20) + "\r", Digits(20), Digits(19) + "\r"},
        // The 33rd digit is refused with the bell and never shown.
        {"33 digits", Digits(33) + "\r", Digits(32) + "\a", Digits(19) + "\r"},
        {"empty", "\r", "", Digits(19) + "\r"},
        // A scanner's CR LF is one Enter: the message comes once.
        {"CR LF", Digits(17) + "\r\n", Digits(17), Digits(18) + "\r\n"},
    };
    for (const RefusedRow& row : rows) {
        SCOPED_TRACE(row.name);
        pty_.Drain();
        const size_t messagesBefore = CountShown(kWrongLength);
        auto answer = Ask(&pty_, RunCodeScanDialog);
        ASSERT_TRUE(pty_.WaitFor(kScan));
        pty_.Type(row.keys);
        ASSERT_TRUE(pty_.WaitFor(" " + row.echoed + "\r"));
        ASSERT_TRUE(pty_.WaitFor("\a" + kWrongLength));
        ASSERT_TRUE(pty_.WaitFor(kScan + " "));
        pty_.Drain();
        // Nothing follows the prompt: the refused entry is not there to be appended to.
        const std::string& shown = pty_.Shown();
        EXPECT_EQ(shown.substr(shown.rfind(kScan)), kScan + " ");
        pty_.Type(row.scan);
        const Answer got = answer.Get();
        EXPECT_EQ(got.result, kDialogOk);
        EXPECT_EQ(got.entry, Digits(row.scan.find_first_of("\r\n")));
        pty_.Drain();
        EXPECT_EQ(CountShown(kWrongLength) - messagesBefore, 1U);
    }
}

// ---- order number ---------------------------------------------------------------------

TEST_F(TerminalTest, OrderNumberPromptFollowsTheTransactionType) {
    const struct {
        int transType;
        std::string prompt;
    } rows[] = {
        {kTransRefund, u8"请扫描或输入付款凭证号（仅云闪付支持）/订单号/参考号"},
        {kTransVoid, u8"请扫描或输入订单号/凭证号/参考号"},
        {kTransQuery, u8"条码支付：请扫描订单号/付款凭证号或手动输入参考号/凭证号"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.transType);
        pty_.Drain();
        auto answer = Ask(&pty_, OrderIdDialog(row.transType));
        ASSERT_TRUE(pty_.WaitFor(row.prompt));
        pty_.Type("7\r");
        EXPECT_EQ(answer.Get().entry, "7");
    }
}

TEST_F(TerminalTest, OrderNumberRefusesAnEmptyEntryAndTakesOneDigit) {
    auto answer = Ask(&pty_, OrderIdDialog(kTransRefund));
    ASSERT_TRUE(pty_.WaitFor(u8"参考号"));
    pty_.Type("\r");
    ASSERT_TRUE(pty_.WaitFor(kEmpty));
    ASSERT_TRUE(pty_.WaitFor(u8"参考号 "));
    pty_.Type("5\r");
    const Answer got = answer.Get();
    EXPECT_EQ(got.result, kDialogOk);
    EXPECT_EQ(got.entry, "5");
    ExpectSettingsRestored();
}

TEST_F(TerminalTest, OrderNumberRefusesTheFortyFirstCharacter) {
    auto answer = Ask(&pty_, OrderIdDialog(kTransVoid));
    ASSERT_TRUE(pty_.WaitFor(u8"参考号"));
    pty_.Type(Digits(41) + "\r");
    const Answer got = answer.Get();
    EXPECT_EQ(got.result, kDialogOk);
    EXPECT_EQ(got.entry, Digits(40));
    EXPECT_EQ(pty_.Shown().find(kEmpty), std::string::npos);
}

// ---- cancelling, both dialogs ---------------------------------------------------------

struct CancelRow {
    const char* name;
    std::string keys;  // typed after some digits; empty: the terminal hangs up
    const char* logged;
};

TEST_F(TerminalTest, EscOrTheEndOfInputCancelsAndTheLogSaysWhy) {
    const CancelRow rows[] = {
        {"Esc", "\x1b", "cancelled on the terminal [Esc]"},
        {"Esc after an arrow key", "\x1b[A\x1b", "cancelled on the terminal [Esc]"},
        {"Ctrl-C", "\x03", "cancelled on the terminal [Ctrl-C]"},
        {"end-of-file key", "\x04", "cancelled on the terminal [end of input]"},
        {"hang-up", "", "cancelled on the terminal [end of input]"},
    };
    const struct {
        const char* what;
        Dialog dialog;
        std::string prompt;
    } dialogs[] = {
        {"code scan", RunCodeScanDialog, kScan},
        {"order number", OrderIdDialog(kTransRefund), u8"参考号"},
    };
    for (const auto& dialog : dialogs) {
        for (const CancelRow& row : rows) {
            SCOPED_TRACE(std::string(dialog.what) + ", " + row.name);
            PseudoTerminal pty;
            ASSERT_TRUE(pty.Ready());
            PlatformSetTerminalPathForTest(pty.Path().c_str());
            auto answer = Ask(&pty, dialog.dialog);
            ASSERT_TRUE(pty.WaitFor(dialog.prompt));
            pty.Type(Digits(18));
            ASSERT_TRUE(pty.WaitFor(Digits(18)));
            if (row.keys.empty()) {
                pty.HangUp();
            } else {
                pty.Type(row.keys);
            }
            const Answer got = answer.Get();
            EXPECT_EQ(got.result, kDialogCancel);
            EXPECT_EQ(got.entry, "");
            EXPECT_NE(folder_.LogText().find(std::string(dialog.what) + " " + row.logged),
                      std::string::npos);
            if (row.keys.empty()) continue;
            termios after{};
            ASSERT_TRUE(pty.Settings(&after));
            EXPECT_EQ(after.c_lflag, before_.c_lflag);
            EXPECT_FALSE(pty.InputPending());
        }
    }
}

TEST_F(TerminalTest, NoTerminalCancelsAndIsLogged) {
    folder_.Write("plain-file", "");
    for (const std::string& path : {folder_.File("no-such-device"), folder_.File("plain-file")}) {
        SCOPED_TRACE(path);
        PlatformSetTerminalPathForTest(path.c_str());
        char entry[64] = "unchanged";
        EXPECT_EQ(RunCodeScanDialog(entry, sizeof entry), kDialogCancel);
        EXPECT_STREQ(entry, "");
        EXPECT_EQ(RunOrderIdDialog(kTransQuery, entry, sizeof entry), kDialogCancel);
        const std::string log = folder_.LogText();
        EXPECT_NE(log.find("code scan cannot be asked, no terminal ["), std::string::npos);
        EXPECT_NE(log.find("order number cannot be asked, no terminal ["), std::string::npos);
        EXPECT_NE(log.find(path), std::string::npos);
    }
}

// ---- progress -------------------------------------------------------------------------

std::atomic<bool> g_workerEnded{false};
// What the caller hands the work over: the work answers only when it got this.
int g_job = 0;

void Close(void* notify) {
    PlatformPostClose(*static_cast<WindowHandle*>(notify));
}

// The exchange's order: the close request goes out first, the results are written after.
unsigned SlowWorker(void* job, void* notify) {
    for (int waited = 0; !g_release && waited < 10000; waited += 10) PlatformSleepMs(10);
    Close(notify);
    PlatformSleepMs(200);
    g_workerEnded = true;
    return job == &g_job ? 42 : 0;
}

unsigned FailingWorker(void* /*job*/, void* notify) {
    Close(notify);
    g_workerEnded = true;
    return static_cast<unsigned>(-1);
}

Running<unsigned> Progress(PseudoTerminal* pty, const char* text, ProgressWork work) {
    g_release = false;
    g_workerEnded = false;
    return Running<unsigned>(pty, std::async(std::launch::async, [text, work] {
                                 const unsigned result =
                                     RunExchangeWithProgress(text, work, &g_job);
                                 // Read here, on the caller's side of the hand-off.
                                 EXPECT_TRUE(g_workerEnded);
                                 return result;
                             }));
}

TEST_F(TerminalTest, ProgressSpinsWithTheMessageUntilTheWorkerHasEnded) {
    auto result = Progress(&pty_, "正在与银行通讯中...", SlowWorker);
    const std::string text = u8"正在与银行通讯中...";
    ASSERT_TRUE(pty_.WaitFor("| " + text));
    ASSERT_TRUE(pty_.WaitFor("/ " + text));  // the spinner turns
    pty_.Type("\r\x1b");                     // swallowed, as by the dialog
    g_release = true;
    EXPECT_EQ(result.Get(), 42U);
    EXPECT_TRUE(pty_.WaitFor("\r\x1b[K"));  // the line goes
    ExpectSettingsRestored();
    EXPECT_FALSE(pty_.InputPending());
}

TEST_F(TerminalTest, ProgressWithAWorkerThatFailsAtOnceStillEnds) {
    auto result = Progress(&pty_, "正在冲正中...", FailingWorker);
    EXPECT_EQ(result.Get(), static_cast<unsigned>(-1));
    ExpectSettingsRestored();
}

TEST_F(TerminalTest, ProgressWithoutATerminalRunsTheWorkSilently) {
    const std::string path = folder_.File("no-such-device");
    PlatformSetTerminalPathForTest(path.c_str());
    for (ProgressWork work : {FailingWorker, SlowWorker}) {
        auto result = Progress(&pty_, "正在查询退款状态[1]...", work);
        g_release = true;
        EXPECT_EQ(result.Get(), work == SlowWorker ? 42U : static_cast<unsigned>(-1));
    }
    EXPECT_NE(folder_.LogText().find("exchange runs silently [正在查询退款状态[1]...]"),
              std::string::npos);
    pty_.Drain();
    EXPECT_TRUE(pty_.Shown().empty());  // the fixture's terminal was not the one named
}

// ---- whole transactions behind the progress line -------------------------------------

// An exception on the worker thread does not end the process: the exchange ends as one
// whose reply never came, the line goes, and the follow-ups of that outcome run as usual.
TEST_F(TerminalTest, ExchangeWorkerThatThrowsEndsTheExchangeUnanswered) {
    for (const ThrowingExchangeRow& row : kThrowingExchangeRows) {
        SCOPED_TRACE(row.name);
        gateway_sim::Simulator sim(0);
        ASSERT_TRUE(sim.Start());
        for (const gateway_sim::Fault& fault : row.faults) sim.QueueFault(fault);
        folder_.Remove(folder_.TodayLogName());
        folder_.Write("mis.ini", ThrowingExchangeSettings(row, sim.Port()));
        pty_.Drain();
        ThrowInNextExchange(row.thrown);
        const AbmcsAnswer answer = CallAbmcs(row.request);
        StopThrowingInExchanges();
        EXPECT_EQ(answer.status, row.status) << answer.response;
        ASSERT_GE(answer.fields.size(), 9U) << answer.response;
        EXPECT_EQ(answer.fields[0], row.code);
        EXPECT_EQ(answer.fields[8], row.message);
        std::vector<int> types;
        for (const gateway_sim::Exchange& exchange : sim.Exchanges()) {
            types.push_back(exchange.transType);
        }
        EXPECT_EQ(types, row.types);
        const std::string log = folder_.LogText();
        EXPECT_NE(log.find(row.logged), std::string::npos) << log;
        EXPECT_NE(log.find(kBrokeOffLine), std::string::npos);
        EXPECT_TRUE(pty_.WaitFor(u8"正在与银行通讯中..."));
        ExpectSettingsRestored();
    }
}

}  // namespace
