// The gateway connection against a gateway that answers exactly the bytes a test gives it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/module_path.h"
#include "core/settings.h"
#include "gateway/gateway_connection.h"
#include "platform/clock.h"
#include "platform/server_socket.h"
#include "platform/socket.h"
#include "platform/test_hooks.h"
#include "support/full_queue_port.h"
#include "support/test_folder.h"
#include "support/test_call.h"

namespace {

// Accepts one connection, reads the request, then sends the given pieces in turn (a short
// pause between them, so that they arrive as separate segments), holds the connection for
// holdMs and closes.
class RawGateway {
public:
    // Port 0 lets the system pick a free port, which is stored in port_ before the thread starts.
    // The listener is open when the constructor returns, so a client can connect before Serve
    // reaches its accept.
    explicit RawGateway(std::vector<std::string> pieces, unsigned holdMs = 0)
        : pieces_(std::move(pieces)), holdMs_(holdMs) {
        PlatformSocketsStartup();
        listener_ = PlatformTcpListen("127.0.0.1", 0, &port_);
        thread_ = std::thread([this] { Serve(); });
    }
    // Serve still uses the listener, so it is closed only after the join. The join ends even when
    // no client comes, as Serve gives up after 5 s.
    ~RawGateway() {
        thread_.join();
        PlatformSocketClose(listener_);
    }
    uint16_t Port() const { return port_; }
    const std::string& Received() const { return received_; }

private:
    void Serve() {
        if (!PlatformSocketWaitReadable(listener_, 5000)) return;
        const SocketHandle peer = PlatformSocketAccept(listener_);
        char buffer[8192];
        if (PlatformSocketWaitReadable(peer, 5000)) {
            // One receive is enough for the small requests sent here (306 bytes at most); a
            // request arriving in several segments would be stored only in part.
            const long got = PlatformSocketReceive(peer, buffer, sizeof buffer);
            if (got > 0) received_.assign(buffer, static_cast<size_t>(got));
        }
        for (const std::string& piece : pieces_) {
            PlatformSocketSend(peer, piece.data(), piece.size());
            PlatformSleepMs(50);
        }
        // With no pieces and a hold of 0 the peer closes right after the request. A hold longer
        // than the client's time-out makes it see silence instead of a close.
        PlatformSleepMs(holdMs_);
        PlatformSocketClose(peer);
    }
    std::vector<std::string> pieces_;
    unsigned holdMs_;
    SocketHandle listener_ = kInvalidSocket;
    uint16_t port_ = 0;
    // Started in the constructor's body, not its initialiser list, so that received_, declared
    // after it, exists before Serve writes to it.
    std::thread thread_;
    std::string received_;
};

class SendXmlTest : public testing::Test {
protected:
    // Tests also call this midway to undo their changes to address, framing and time-out.
    // ServerPort is not reset here, because Exchange sets it on every call.
    void SetUp() override {
        snprintf(TestSettings().MIS_SERVER_IP, sizeof TestSettings().MIS_SERVER_IP, "127.0.0.1");
        TestSettings().MISMODE = 0;
        TestSettings().TIME_OUT = 5;
    }
    int Exchange(uint16_t port, const std::string& request = "{\"a\":\"b\"}") {
        TestSettings().ServerPort = port;
        reply_.assign(kReplyBufferSize, '\0');
        // No reply has this length, so a -1 found afterwards shows that the exchange wrote none.
        replyLength_ = -1;
        return CSendXML(TestSettings(), TestLibraryFolder())
            .SendAndRecv(request.c_str(), static_cast<int>(request.size()), &reply_[0],
                         &replyLength_);
    }
    // Going through c_str() cuts the text at its first NUL; reply_ itself keeps the whole buffer's
    // size.
    std::string Reply() const { return reply_.c_str(); }
    TestFolder folder_;
    std::string reply_;
    int replyLength_ = -1;
};

// Framing of MISMODE 0: the body's length as six decimal digits, then the body. The 9 bytes of
// {"k":"v"} become 000009{"k":"v"}.
std::string Framed0(const std::string& body) {
    char header[8];
    snprintf(header, sizeof header, "%06d", static_cast<int>(body.size()));
    return header + body;
}

TEST_F(SendXmlTest, RequestFramesInBothStyles) {
    // A length above 255 gives both bytes of the binary header a value, so a swapped byte order
    // would show.
    const std::string request(300, 'r');
    {
        RawGateway gateway({Framed0("{}")});
        EXPECT_EQ(Exchange(gateway.Port(), request), 0);
        EXPECT_EQ(gateway.Received(), "000300" + request);
    }
    TestSettings().MISMODE = 1;
    {
        // The length 4 is given because the literal starts with a NUL byte and would otherwise
        // make an empty string.
        RawGateway gateway({std::string("\x00\x02{}", 4)});
        EXPECT_EQ(Exchange(gateway.Port(), request), 0);
        // In MISMODE 1 the request's length is two bytes, high byte first, and counts the "HQ" as
        // well: 300 + 2 = 302 = 0x012E. The reply's length above counts only its body, 2 for {}.
        EXPECT_EQ(gateway.Received(), std::string("\x01\x2e", 2) + "HQ" + request);
        EXPECT_EQ(Reply(), "{}");
    }
    const std::string log = folder_.LogText();
    EXPECT_NE(log.find("]szSendBuf:000300rrr"), std::string::npos);
    EXPECT_NE(log.find("]szSendBuf2:HQrrr"), std::string::npos);
}

struct ReplyRow {
    const char* name;
    std::vector<std::string> pieces;
    int result;
    std::string reply;
};

// Must stay above kReplyRows, which copies it: globals of one file are initialised in the order of
// their definition.
const std::string kBig(4000, 'x');

// The segmented row splits the header too: 0000 and 12 join to 12, the 9 bytes of {"k":"v"} plus
// xyz. A header without digits counts as length 0, which is an empty reply and no failure. The
// limit lies between 4095, accepted, and 4096, refused with -5.
const std::vector<ReplyRow> kReplyRows = {
    {"whole reply", {Framed0("{\"k\":\"v\"}")}, 0, "{\"k\":\"v\"}"},
    {"in several segments", {"0000", "12{\"k\":", "\"v\"}", "xyz"}, 0, "{\"k\":\"v\"}xyz"},
    {"line breaks and tabs removed, inside strings too",
     {Framed0("{\r\n\t\"k\":\t\"a\nb\tc\"\r\n}")},
     0,
     "{\"k\":\"abc\"}"},
    {"4000 bytes read in full", {Framed0(kBig)}, 0, kBig},
    {"longest announced length", {Framed0(std::string(4095, 'y'))}, 0, std::string(4095, 'y')},
    {"zero length", {"000000"}, 0, ""},
    {"blank-padded length", {"    12{\"k\":\"v\"}xyz"}, 0, "{\"k\":\"v\"}xyz"},
    {"closed without an answer", {}, 0, ""},
    {"header without digits", {"abcdef{}"}, 0, ""},
    // Bad rows: the reply did not come whole.
    {"announces more than the buffer holds", {Framed0(std::string(4096, 'z'))}, -5, ""},
    {"body shorter than announced", {"000010{}"}, -5, ""},
};

TEST_F(SendXmlTest, RepliesAreReadWholeOrRefused) {
    for (const ReplyRow& row : kReplyRows) {
        SCOPED_TRACE(row.name);
        RawGateway gateway(row.pieces);
        EXPECT_EQ(Exchange(gateway.Port()), row.result);
        if (row.result == 0) {
            EXPECT_EQ(Reply(), row.reply);
            // The length is that of the text after the removal: the row with line breaks and tabs
            // announces 19 bytes and reports 11.
            EXPECT_EQ(replyLength_, static_cast<int>(row.reply.size()));
        } else {
            EXPECT_EQ(replyLength_, -1);  // nothing is written on failure
        }
    }
}

TEST_F(SendXmlTest, EverySegmentOfTheBodyIsLogged) {
    // The gateway's pause between pieces makes the body arrive in two receives, 4 and 3 bytes,
    // while the last log line shows all 7 joined.
    RawGateway gateway({"000007", "{\"a\"", ":1}"});
    ASSERT_EQ(Exchange(gateway.Port()), 0);
    const std::string log = folder_.LogText();
    EXPECT_NE(log.find("]rcv count=[4]\n"), std::string::npos) << log;
    EXPECT_NE(log.find("]rcv count=[3]\n"), std::string::npos);
    EXPECT_NE(log.find("]Recv Buf[7] =[{\"a\":1}]\n"), std::string::npos);
}

struct TimeOutRow {
    const char* name;
    std::vector<std::string> pieces;
    unsigned holdMs;
    const char* logged;  // the time-out line, or nullptr for none
};

// The bytes counted include the header: 000010{} is 6 + 2 = 8. Both holds of 2500 ms outlast the 1
// s time-out; the last row closes at once, so the same -5 comes without a time-out line.
const std::vector<TimeOutRow> kTimeOutRows = {
    {"no header within the time-out", {}, 2500, "within the time-out of 1 s: 0 bytes had arrived"},
    {"body stops short and the line stays open",
     {"000010{}"},
     2500,
     "within the time-out of 1 s: 8 bytes had arrived"},
    {"body cut short by a close is no time-out", {"000010{}"}, 0, nullptr},
};

TEST_F(SendXmlTest, ReceiveTimeOutTellsTheTimeOutAndTheBytesThatCame) {
    TestSettings().TIME_OUT = 1;
    for (const TimeOutRow& row : kTimeOutRows) {
        SCOPED_TRACE(row.name);
        // Lines left by an earlier row would otherwise satisfy this row's search, or break the row
        // that expects none.
        folder_.Remove(folder_.TodayLogName());
        {
            RawGateway gateway(row.pieces, row.holdMs);
            EXPECT_EQ(Exchange(gateway.Port()), -5);
        }
        const std::string log = folder_.LogText();
        const size_t at = log.find("]no reply data within the time-out");
        if (row.logged == nullptr) {
            EXPECT_EQ(at, std::string::npos) << log;
        } else {
            EXPECT_NE(log.find(std::string("]no reply data ") + row.logged + "\n"),
                      std::string::npos)
                << log;
        }
    }
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The connect waits no longer than a read of the answer: TIME_OUT, or its 60 s for none.
TEST_F(SendXmlTest, AConnectNeitherAcceptedNorRefusedEndsAfterTheTimeOut) {
    FullQueuePort queue;
    if (!queue.Full()) GTEST_SKIP() << "this system accepts or refuses every connect at once";
    TestSettings().TIME_OUT = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Exchange(queue.Port()), -3);
    const double seconds = SecondsSince(start);
    // The lower bound shows that the connect really waited and was not refused at once; the upper
    // one leaves a slow machine room above the 1 s.
    EXPECT_GT(seconds, 0.5);
    EXPECT_LT(seconds, 6.0);
    const std::string log = folder_.LogText();
    EXPECT_NE(log.find("]Connect Error:"), std::string::npos);
    EXPECT_NE(log.find("]connect to [127.0.0.1:" + std::to_string(queue.Port()) +
                       "] timed out after 1 s\n"),
              std::string::npos)
        << log;
    // The search is case-sensitive, so neither "]connect to [" nor "]Connect Error:" matches it.
    EXPECT_EQ(log.find("]Connect ["), std::string::npos);
    EXPECT_EQ(queue.Received(), "");
}

TEST_F(SendXmlTest, ConnectionAndSetUpFailures) {
    const uint16_t closed = ClosedLoopbackPort();
    // A refusal ends the connect at once, not after the time-out.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Exchange(closed), -3);
    EXPECT_LT(SecondsSince(start), 3.0);
    EXPECT_EQ(folder_.LogText().find("timed out"), std::string::npos);
    EXPECT_NE(folder_.LogText().find("]Connect Error:"), std::string::npos);
    // The address and port it tried, and the system's reason.
    const std::string tried = "]connect to [127.0.0.1:" + std::to_string(closed) + "] failed: ";
    const std::string log = folder_.LogText();
    const size_t at = log.find(tried);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log[at + tried.size()], '\n') << "no reason given";

    snprintf(TestSettings().MIS_SERVER_IP, sizeof TestSettings().MIS_SERVER_IP, "gateway.local");
    // A host name passes the set-up checks and fails only at connecting, hence -3 and not -2.
    EXPECT_EQ(Exchange(ClosedLoopbackPort()), -3);
    SetUp();

    // Neither of the two framings, so the exchange ends in its set-up.
    TestSettings().MISMODE = 2;
    EXPECT_EQ(Exchange(ClosedLoopbackPort()), -2);
    SetUp();

    PlatformSetSocketsStartupErrorForTest(10091);
    EXPECT_EQ(Exchange(ClosedLoopbackPort()), -2);
    // Put back so that the tests after this one can start their sockets.
    PlatformSetSocketsStartupErrorForTest(0);
    EXPECT_NE(folder_.LogText().find("]WSAStartup() Failed:10091\n"), std::string::npos);
}

// Settings that name no gateway (a port beyond 65535, an address that did not fit) are
// refused before any connection, also where no driver checked them first (the journal's
// follow-ups): the port is never taken as the 16 bits it wraps to.
TEST_F(SendXmlTest, NoAddressOrPortIsASetUpFailure) {
    // Exchange is not used here: its uint16_t parameter would wrap the port before the connection
    // saw it.
    const auto send = [this] {
        reply_.assign(kReplyBufferSize, '\0');
        const std::string request = "{}";
        return CSendXML(TestSettings(), TestLibraryFolder())
            .SendAndRecv(request.c_str(), static_cast<int>(request.size()), &reply_[0],
                         &replyLength_);
    };
    // With a closed port of 50000 the first value is 115536, whose low 16 bits are 50000 again. A
    // wrapped port would therefore be tried and give -3, so -2 proves the refusal came first.
    for (const int port : {ClosedLoopbackPort() + 65536, 0, -1}) {
        SCOPED_TRACE(port);
        TestSettings().ServerPort = port;
        EXPECT_EQ(send(), -2);
    }
    TestSettings().ServerPort = ClosedLoopbackPort();
    TestSettings().MIS_SERVER_IP[0] = '\0';
    EXPECT_EQ(send(), -2);
    EXPECT_NE(folder_.LogText().find("]gateway [:" + std::to_string(TestSettings().ServerPort) +
                                     "] is no address and port to send to: nothing is sent\n"),
              std::string::npos);
    // Covers all the sends above: none of them got as far as a connect line in the log.
    EXPECT_EQ(folder_.LogText().find("Connect"), std::string::npos);
}

TEST_F(SendXmlTest, RequestLongerThanTheSendBufferIsNotSent) {
    RawGateway gateway({});
    // The request alone is as long as the whole send buffer, which leaves no room for its header.
    EXPECT_EQ(Exchange(gateway.Port(), std::string(kSendBufferSize, 'r')), -4);
    EXPECT_EQ(gateway.Received(), "");
}

}  // namespace
