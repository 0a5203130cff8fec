// Fuzz target of the gateway connection's reply framing, through the real connection code:
// a loopback gateway takes the request and answers with the input's bytes, then closes.
// Byte 0 picks the framing (MISMODE 0, 1, or one that is no framing) and how the gateway
// cuts its answer into sends; the rest is what it sends. Must hold for any answer: the
// result is one of SendAndRecv's, and the one the framing rules give for these bytes; a
// reply stays inside the caller's buffer and is exactly the announced body, read as text,
// without CR, LF and TAB; on any failure the caller's buffer and length are untouched.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "fuzz/fuzz_support.h"
#include "gateway/gateway_connection.h"
#include "platform/server_socket.h"
#include "platform/socket.h"
#include "support/memory_folder.h"

namespace {

constexpr char kRequest[] = "{\"transtype\":\"7\"}";
constexpr int kModes[] = {0, 1, 2, -1};
// Sizes of the gateway's sends; 0 sends the answer whole.
constexpr size_t kPieces[] = {0, 1, 2, 3, 7, 64, 500, 1400};

class LoopbackGateway {
public:
    LoopbackGateway() {
        PlatformSocketsStartup();
        listener_ = PlatformTcpListen("127.0.0.1", 0, &port_);
        FUZZ_REQUIRE(listener_ != kInvalidSocket);
    }
    uint16_t Port() const { return port_; }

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
        for (size_t at = 0; at < answer.size(); at += step) {
            const size_t length = std::min(step, answer.size() - at);
            if (PlatformSocketSend(peer, answer.data() + at, length) != static_cast<long>(length))
                break;
        }
        PlatformSocketClose(peer);
    }

private:
    SocketHandle listener_ = kInvalidSocket;
    uint16_t port_ = 0;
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
    static LoopbackGateway gateway;
    if (size == 0) return 0;
    const int mode = kModes[data[0] & 3];
    const size_t piece = kPieces[(data[0] >> 2) & 7];
    const std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);

    snprintf(g_Settings.MIS_SERVER_IP, sizeof g_Settings.MIS_SERVER_IP, "127.0.0.1");
    g_Settings.ServerPort = gateway.Port();
    g_Settings.MISMODE = mode;
    g_Settings.TIME_OUT = 2;

    const bool connects = mode == 0 || mode == 1;
    std::thread server;
    if (connects) {
        server = std::thread([&] { gateway.ServeOne(answer, piece, RequestFrameBytes(mode)); });
    }
    std::vector<char> reply(kReplyBufferSize, '#');
    int replyLength = -12345;
    const int result = CSendXML().SendAndRecv(kRequest, static_cast<int>(sizeof kRequest - 1),
                                              reply.data(), &replyLength);
    if (server.joinable()) server.join();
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
