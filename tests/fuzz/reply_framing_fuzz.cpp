// Fuzz target of the gateway connection's reply framing, through the real connection code:
// a loopback gateway takes the request and answers with the input's bytes, then closes.
// Byte 0 picks the framing (MISMODE 0, 1, or one that is no framing) and how the gateway
// cuts the start of its answer into sends; the rest is what it sends. Must hold for any answer: the
// result is one of SendAndRecv's, and the one the framing rules give for these bytes; a
// reply stays inside the caller's buffer and is exactly the announced body, read as text,
// without CR, LF and TAB; on any failure the caller's buffer and length are untouched.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/module_path.h"
#include "core/settings.h"
#include "fuzz/fuzz_support.h"
#include "gateway/gateway_connection.h"
#include "platform/server_socket.h"
#include "platform/socket.h"
#include "support/memory_folder.h"
#include "support/test_call.h"

namespace {

constexpr char kRequest[] = "{\"transtype\":\"7\"}";
constexpr int kModes[] = {0, 1, 2, -1};
// Sizes of the gateway's sends; 0 sends the answer whole.
constexpr size_t kPieces[] = {0, 1, 2, 3, 7, 64, 500, 1400};
// Sends in pieces before the rest goes whole: every header and the first bytes of a body
// still come split at every place, while an answer of some kilobytes cut into bytes, a
// send each, would cost the loopback's work thousands of times over for one input.
constexpr size_t kPiecesAtMost = 16;

class LoopbackGateway {
public:
    LoopbackGateway() {
        PlatformSocketsStartup();
        listener_ = PlatformTcpListen("127.0.0.1", 0, &port_);
        FUZZ_REQUIRE(listener_ != kInvalidSocket);
    }
    uint16_t Port() const { return port_; }

    // Has the gateway's own thread serve the next connection so; Served waits for it. One
    // thread for the whole run: a thread started for every input cost more than the
    // exchange itself.
    void Serve(const std::string& answer, size_t piece, size_t requestBytes) {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        job_ = Job{answer, piece, requestBytes};
        pending_ = true;
        changed_.notify_all();
    }
    void Served() {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return !pending_; });
    }

    // Serves one connection: reads the whole framed request (so that closing sends no
    // reset), sends the answer in pieces and closes.
    void ServeOne(const std::string& answer, size_t piece, size_t requestBytes) const {
        if (!PlatformSocketWaitReadable(listener_, 5000)) return;
        const SocketHandle peer = PlatformSocketAccept(listener_);
        PlatformSocketSetReceiveTimeout(peer, 5000);
        char buffer[256];
        for (size_t got = 0; got < requestBytes;) {
            const long now =
                PlatformSocketReceive(peer, buffer, std::min(sizeof buffer, requestBytes - got));
            if (now <= 0) break;
            got += static_cast<size_t>(now);
        }
        const size_t step = piece == 0 ? std::max<size_t>(answer.size(), 1) : piece;
        size_t sends = 0;
        for (size_t at = 0; at < answer.size(); ++sends) {
            const size_t left = answer.size() - at;
            const size_t length = sends < kPiecesAtMost ? std::min(step, left) : left;
            if (PlatformSocketSend(peer, answer.data() + at, length) != static_cast<long>(length))
                break;
            at += length;
        }
        PlatformSocketClose(peer);
    }

private:
    struct Job {
        std::string answer;
        size_t piece;
        size_t requestBytes;
    };

    [[noreturn]] void Run() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> hold(lock_);
                changed_.wait(hold, [this] { return pending_; });
                job = job_;
            }
            ServeOne(job.answer, job.piece, job.requestBytes);
            const std::lock_guard<std::mutex> hold(lock_);
            pending_ = false;
            changed_.notify_all();
        }
    }

    SocketHandle listener_ = kInvalidSocket;
    uint16_t port_ = 0;
    std::mutex lock_;
    std::condition_variable changed_;
    bool pending_ = false;
    Job job_;
    std::thread thread_;
};

struct Expected {
    int result;
    std::string reply;
};

// What the framing rules make of the bytes a gateway sent before it closed.
Expected FromFraming(int mode, const std::string& answer) {
    if (mode != 0 && mode != 1) return {kSendXmlSetupFailed, ""};
    const size_t headerSize = mode == 0 ? 6 : 2;
    const std::string header = answer.substr(0, headerSize);
    long announced = 0;
    if (mode == 0) {
        // The leading decimal number of the six characters, read as text.
        announced = LeadingInt(header.c_str());
    } else {
        for (size_t i = 0; i < 2; ++i) {
            announced =
                announced * 256 + (i < header.size() ? static_cast<unsigned char>(header[i]) : 0);
        }
    }
    if (announced >= kReplyBufferSize) return {kSendXmlNoReply, ""};
    if (announced <= 0) return {kSendXmlOk, ""};
    if (answer.size() < headerSize + static_cast<size_t>(announced)) return {kSendXmlNoReply, ""};
    std::string body = answer.substr(headerSize, static_cast<size_t>(announced));
    body = body.c_str();
    body.erase(std::remove_if(body.begin(), body.end(),
                              [](char c) { return c == '\r' || c == '\n' || c == '\t'; }),
               body.end());
    return {kSendXmlOk, body};
}

size_t RequestFrameBytes(int mode) {
    return sizeof kRequest - 1 + (mode == 0 ? 6 : 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFolder folder;  // the connection logs
    // Never destroyed: its thread serves until the process ends.
    static LoopbackGateway& gateway = *new LoopbackGateway;
    if (size == 0) return 0;
    const int mode = kModes[data[0] & 3];
    const size_t piece = kPieces[(data[0] >> 2) & 7];
    const std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);

    snprintf(TestSettings().MIS_SERVER_IP, sizeof TestSettings().MIS_SERVER_IP, "127.0.0.1");
    TestSettings().ServerPort = gateway.Port();
    TestSettings().MISMODE = mode;
    TestSettings().TIME_OUT = 2;

    const bool connects = mode == 0 || mode == 1;
    if (connects) gateway.Serve(answer, piece, RequestFrameBytes(mode));
    std::vector<char> reply(kReplyBufferSize, '#');
    int replyLength = -12345;
    const int result = CSendXML(TestSettings(), TestLibraryFolder())
                           .SendAndRecv(kRequest, static_cast<int>(sizeof kRequest - 1),
                                        reply.data(), &replyLength);
    if (connects) gateway.Served();
    folder.TakeFilesBelow("log");

    const Expected expected = FromFraming(mode, answer);
    FUZZ_REQUIRE(result == expected.result);
    if (result == kSendXmlOk) {
        FUZZ_REQUIRE(replyLength >= 0 && replyLength < kReplyBufferSize);
        FUZZ_REQUIRE(reply[static_cast<size_t>(replyLength)] == '\0');
        FUZZ_REQUIRE(std::string(reply.data(), static_cast<size_t>(replyLength)) == expected.reply);
    } else {
        FUZZ_REQUIRE(replyLength == -12345);
        FUZZ_REQUIRE(std::all_of(reply.begin(), reply.end(), [](char c) { return c == '#'; }));
    }
    return 0;
}
