// The host's signal dispositions belong to the host: the library sets none, and a gateway
// that resets the connection never raises SIGPIPE in the host.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "gateway_sim/gateway_sim.h"

#include "platform/server_socket.h"
#include "platform/socket.h"
#include "support/abmcs_call.h"
#include "support/test_folder.h"

namespace {

// Runs library calls and raw socket sends in a process whose SIGPIPE disposition or SIGALRM timer
// the test controls, then checks the disposition, the counters, the answers and the elapsed time.
// The first group of tests uses local listeners that reset their connections; the second uses the
// gateway simulator while a timer keeps interrupting the process. Calls find their gateway through
// mis.ini, so the file is written after the listener's port is known and before the first call.
// Dispositions and the real-time timer belong to the whole process, so guard objects put the
// earlier handlers back for the tests that follow.
volatile sig_atomic_t g_sigpipes = 0;
void CountSigpipe(int) {
    g_sigpipes = g_sigpipes + 1;
}

// Restores the test process's SIGPIPE disposition whatever a test did to it.
class SigpipeDisposition {
public:
    // A null new action makes sigaction only read, so saving changes nothing.
    SigpipeDisposition() { sigaction(SIGPIPE, nullptr, &saved_); }
    ~SigpipeDisposition() { sigaction(SIGPIPE, &saved_, nullptr); }
    static void Set(void (*handler)(int)) {
        // The empty braces zero sa_flags, so sa_handler is the member in force and no SA_RESTART
        // applies.
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(SIGPIPE, &action, nullptr);
    }
    static void (*Current())(int) {
        struct sigaction now {};
        sigaction(SIGPIPE, nullptr, &now);
        return now.sa_handler;
    }

private:
    struct sigaction saved_ {};
};

// Accepts every connection and resets it at once (SO_LINGER of 0), before any answer.
class ResettingGateway {
public:
    // The thread starts last because it uses listener_ at once. Port 0 lets the system choose a
    // free port, which port_ then holds for the ini file.
    ResettingGateway() {
        PlatformSocketsStartup();
        listener_ = PlatformTcpListen("127.0.0.1", 0, &port_);
        thread_ = std::thread([this] {
            while (!stop_) {
                // The bounded wait lets the loop look at stop_ again when nobody connects; a
                // blocking accept would leave the destructor stuck in join.
                if (!PlatformSocketWaitReadable(listener_, 20)) continue;
                const SocketHandle peer = PlatformSocketAccept(listener_);
                if (peer == kInvalidSocket) continue;
                ResetAndClose(static_cast<int>(peer));
            }
        });
    }
    // The listener is closed only after the join, since until then the thread may still be waiting
    // on it.
    ~ResettingGateway() {
        stop_ = true;
        thread_.join();
        PlatformSocketClose(listener_);
    }
    uint16_t Port() const { return port_; }

    static void ResetAndClose(int fd) {
        // Linger on with zero seconds makes close send a reset rather than an orderly end of
        // stream.
        const linger reset{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        close(fd);
    }

private:
    SocketHandle listener_ = kInvalidSocket;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class HostSignalTest : public testing::Test {
protected:
    void UseGateway(uint16_t port) {
        folder_.Write("mis.ini",
                      "[MISINFO]\nSILENCERUN=1\nMIS_SERVER_IP=127.0.0.1\nTIME_OUT=1\n"
                      "[WAINFO]\nQRSERVERPORT=" +
                          std::to_string(port) + "\n");
    }
    TestFolder folder_;
    // Saved when the fixture is built and restored when it is destroyed, so a failed assertion in
    // a test body cannot leak its disposition.
    SigpipeDisposition restore_;
};

TEST_F(HostSignalTest, TheHostsSigpipeHandlerStaysAfterACall) {
    // Set before the first socket of the process: nothing the library does later may
    // replace it.
    g_sigpipes = 0;
    SigpipeDisposition::Set(CountSigpipe);
    ResettingGateway gateway;
    UseGateway(gateway.Port());
    // Whether a send meets the reset is a matter of timing, so the call is repeated.
    for (int i = 0; i < 20; ++i) CallAbmcs("7|0|OP1|||C1||||");
    // The handler's address shows a replacement, even by SIG_IGN; the count below shows a signal
    // that was raised while the handler stayed in place.
    EXPECT_EQ(SigpipeDisposition::Current(), &CountSigpipe);
    EXPECT_EQ(g_sigpipes, 0);
}

TEST_F(HostSignalTest, ASendToAResetConnectionRaisesNoSignal) {
    // With the default disposition a SIGPIPE would end this process.
    SigpipeDisposition::Set(SIG_DFL);
    uint16_t port = 0;
    const SocketHandle listener = PlatformTcpListen("127.0.0.1", 0, &port);
    const SocketHandle client = PlatformTcpSocket();
    // The kernel completes the connection from the listen queue, so one thread can connect first
    // and accept afterwards.
    ASSERT_EQ(PlatformSocketConnect(client, "127.0.0.1", port, 5000), kConnectOk);
    ASSERT_TRUE(PlatformSocketWaitReadable(listener, 5000));
    ResettingGateway::ResetAndClose(static_cast<int>(PlatformSocketAccept(listener)));
    // The reset has arrived once the client reads as readable.
    ASSERT_TRUE(PlatformSocketWaitReadable(client, 5000));
    const char data[] = "0000{}";
    // The first send after a reset usually reports the reset itself; a later one meets the broken
    // pipe that raises SIGPIPE. A single send could therefore pass without testing anything.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PlatformSocketSend(client, data, sizeof data), -1);
    PlatformSocketClose(client);
    PlatformSocketClose(listener);
}

TEST_F(HostSignalTest, AGatewayThatResetsDoesNotEndTheHost) {
    SigpipeDisposition::Set(SIG_DFL);
    ResettingGateway gateway;
    UseGateway(gateway.Port());
    for (int i = 0; i < 20; ++i) {
        const AbmcsAnswer answer = CallAbmcs("1|100|OP1|||C1||281234567890123456|1|");
        EXPECT_EQ(answer.fields.at(0), "FN") << answer.response;
    }
}

}  // namespace

// ---- a host with a periodic timer signal ---------------------------------------------------

namespace {

volatile sig_atomic_t g_ticks = 0;
void CountTick(int) {
    g_ticks = g_ticks + 1;
}

// A periodic SIGALRM for as long as it lives, with or without SA_RESTART.
class PeriodicSignal {
public:
    // The period goes into tv_usec alone, so it must stay below 1000000.
    PeriodicSignal(long periodUs, bool restart) {
        struct sigaction action {};
        action.sa_handler = CountTick;
        // With SA_RESTART the kernel resumes many interrupted calls by itself; without it they
        // fail with EINTR and the caller has to go on.
        action.sa_flags = restart ? SA_RESTART : 0;
        sigemptyset(&action.sa_mask);
        // The handler goes in before the timer is armed, because the default action of SIGALRM
        // ends the process.
        sigaction(SIGALRM, &action, &saved_);
        itimerval timer{};
        timer.it_interval.tv_usec = periodUs;
        // A zero it_value would leave the timer disarmed, whatever the interval.
        timer.it_value.tv_usec = periodUs;
        setitimer(ITIMER_REAL, &timer, nullptr);
    }
    // Disarms before restoring, so no new tick is generated for the old disposition.
    ~PeriodicSignal() {
        itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &saved_, nullptr);
    }
    PeriodicSignal(const PeriodicSignal&) = delete;
    PeriodicSignal& operator=(const PeriodicSignal&) = delete;

private:
    struct sigaction saved_ {};
};

class SignalledHostTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Start());
        folder_.Write("mis.ini",
                      "[MISINFO]\nSILENCERUN=1\nMIS_SERVER_IP=127.0.0.1\nTIME_OUT=1\n"
                      "[WAINFO]\nQRSERVERPORT=" +
                          std::to_string(sim_.Port()) + "\n");
    }
    TestFolder folder_;
    gateway_sim::Simulator sim_{0};
};

struct PeriodRow {
    long periodUs;
    bool restart;
};

// Each period is shorter than the one-second TIME_OUT. A wait that began again in full after a
// 500000 us tick would be interrupted at half its length every time; at 10000 us one second holds
// about 100 ticks.
const PeriodRow kPeriods[] = {{500000, true}, {500000, false}, {50000, true}, {10000, false}};

TEST_F(SignalledHostTest, AnUnansweredReceiveEndsWithinItsTimeOut) {
    for (const PeriodRow& row : kPeriods) {
        SCOPED_TRACE(row.periodUs);
        SCOPED_TRACE(row.restart);
        // Drops the previous row's exchanges, so that index 1 below belongs to this row.
        sim_.ClearExchanges();
        sim_.QueueFault({gateway_sim::FaultKind::kNeverAnswer, 0, "", ""});
        g_ticks = 0;
        const auto start = std::chrono::steady_clock::now();
        AbmcsAnswer answer;
        {
            // The inner scope stops the timer before the checks run.
            const PeriodicSignal signal(row.periodUs, row.restart);
            answer = CallAbmcs("1|1250|OP1|||C1|SHOP1|281234567890123456|1|");
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // One receive of TIME_OUT=1, then the reversal; restarted waits would never end.
        EXPECT_LT(seconds, 4.0);
        // Without a tick the row would have proved nothing about interrupted waits.
        EXPECT_GT(g_ticks, 0);
        EXPECT_EQ(answer.fields.at(8), "订单将自动关闭");
        ASSERT_GE(sim_.Exchanges().size(), 2u);
        EXPECT_EQ(sim_.Exchanges()[1].transType, 2);  // reversed
    }
}

TEST_F(SignalledHostTest, SignalsNeverMakeAFalseFailure) {
    // A tick every 200 us, about 5000 a second and without SA_RESTART, gives interruptions many
    // different points to land on over the 2000 calls.
    const PeriodicSignal signal(200, false);
    int failures = 0;
    for (int i = 0; i < 2000; ++i) {
        const AbmcsAnswer answer = CallAbmcs("1|100|OP1|||C1|SHOP1|281234567890123456|1|");
        if (answer.fields.at(0) != "00") ++failures;
    }
    EXPECT_EQ(failures, 0);
    // Catches an EINTR that reached the log even though the call still answered 00.
    EXPECT_EQ(folder_.LogText().find("Interrupted system call"), std::string::npos);
}

}  // namespace
