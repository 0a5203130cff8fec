#include "gateway/gateway_connection.h"

#include <cstring>
#include <vector>

#include "core/host_address.h"
#include "core/log.h"
#include "core/settings.h"
#include "gateway/gateway_framing.h"
#include "gateway/gateway_tls.h"
#include "gateway/gateway_transport.h"
#include "gateway/tls_policy.h"
#include "platform/socket.h"

namespace {

void RemoveLineBreaksAndTabs(char* text) {
    char* to = text;
    for (const char* from = text; *from != '\0'; ++from) {
        if (*from != '\r' && *from != '\n' && *from != '\t') *to++ = *from;
    }
    *to = '\0';
}

unsigned ReceiveTimeoutMs(const MisSettings& settings) {
    return static_cast<unsigned>(ReceiveTimeOutSeconds(settings)) * 1000u;
}

// Under TLS 1.3 the gateway judges the till's certificate (or its lack of one) after the
// till has finished its side of the handshake and written the request: a refusal of the
// handshake in place of the reply's first byte means the gateway never took the request.
bool GatewayRefusedTheHandshake(const GatewayTransport& transport) {
    const int alert = transport.TlsAlert();
    if (transport.BytesReceived() != 0 || !TlsAlertRefusesHandshake(alert)) return false;
    WRITE_LOG(
        "TLS with [%s] failed: the gateway refused the handshake: %s: the request was "
        "not taken",
        transport.Peer(), TlsAlertWords(alert).c_str());
    return true;
}

int SendRequest(GatewayTransport& transport, int mode, const char* request, int length) {
    std::vector<char> frame(kSendBufferSize, '\0');
    const int frameLength = FrameRequest(mode, request, length, frame.data(), frame.size());
    if (frameLength < 0) {
        WRITE_LOG("request of %d bytes does not fit the send buffer", length);
        return kSendXmlNotSent;
    }
    // In the two-byte framing the first line stops at a zero length byte; the second
    // shows the request from "HQ" on.
    WRITE_LOG("szSendBuf:%s", frame.data());
    WRITE_LOG("szSendBuf2:%s", frame.data() + 2);
    if (!transport.Send(frame.data(), frameLength)) {
        // A gateway that refused the handshake closes at once: the request may meet a closed
        // connection, its alert then waits to be read.
        transport.ReadTlsAlert(1000);
        if (GatewayRefusedTheHandshake(transport)) return kSendXmlConnectFailed;
        WRITE_LOG("Write to MisWxServer Err!");
        return kSendXmlNotSent;
    }
    return kSendXmlOk;
}

// The dotted address to connect to: MIS_SERVER_IP itself, or what the system's resolver
// finds for the host name it holds; false (logged) when it finds none.
bool GatewayIpv4(const char* address, char* dotted, size_t size) {
    if (IsDottedIpv4(address)) {
        // At most 15 characters, as every dotted address.
        const size_t length = strlen(address);
        if (length >= size) return false;
        memcpy(dotted, address, length + 1);
        return true;
    }
    char why[256];
    if (!PlatformResolveIpv4(address, dotted, size, why, sizeof why)) {
        WRITE_LOG("host name [%s] cannot be resolved: %s: nothing is sent", address, why);
        return false;
    }
    WRITE_LOG("host name [%s] is [%s]", address, dotted);
    return true;
}

// A reply that stopped coming: how long it was waited for and how far it got.
void LogTimeOut(const GatewayTransport& transport, unsigned timeoutMs) {
    if (!transport.LastReceiveTimedOut()) return;
    WRITE_LOG("no reply data within the time-out of %u s: %d bytes had arrived", timeoutMs / 1000,
              transport.BytesReceived());
}

// Reads header and body; the body (NUL-terminated) into body, its length into *bodyLength.
int ReceiveReply(GatewayTransport& transport, int mode, unsigned timeoutMs, std::vector<char>& body,
                 int* bodyLength) {
    char header[100] = {0};
    if (transport.ReceiveUpTo(header, ReplyHeaderSize(mode)) < 0) {
        if (GatewayRefusedTheHandshake(transport)) return kSendXmlConnectFailed;
        WRITE_LOG("Read data from MisWXServer Err!");
        LogTimeOut(transport, timeoutMs);
        return kSendXmlNoReply;
    }
    const int announced = ReplyBodyLength(mode, header);
    if (announced >= kReplyBufferSize) {
        WRITE_LOG("reply of %d bytes is longer than %d, refused", announced, kReplyBufferSize - 1);
        return kSendXmlNoReply;
    }
    int got = 0;
    while (got < announced) {
        const int piece = transport.ReceiveSome(body.data() + got, announced - got);
        if (piece <= 0) {
            WRITE_LOG("Read data from MisServer Err!");
            if (piece < 0) LogTimeOut(transport, timeoutMs);
            return kSendXmlNoReply;
        }
        WRITE_LOG("rcv count=[%d]", piece);
        got += piece;
    }
    *bodyLength = announced;
    return kSendXmlOk;
}

}  // namespace

int CSendXML::SendAndRecv(const char* request, int length, char* reply, int* replyLength) {
    const MisSettings& settings = settings_;
    const int mode = settings.MISMODE;
    if (!IsKnownFraming(mode)) {
        WRITE_LOG("MISMODE[%d] error: only 0 and 1 are known framings", mode);
        return kSendXmlSetupFailed;
    }
    if (!GatewayAddressUsable(settings)) {
        WRITE_LOG("gateway [%s:%d] is no address and port to send to: nothing is sent",
                  settings.MIS_SERVER_IP, settings.ServerPort);
        return kSendXmlSetupFailed;
    }
    const int error = PlatformSocketsStartup();
    if (error != 0) {
        WRITE_LOG("WSAStartup() Failed:%d", error);
        return kSendXmlSetupFailed;
    }
    GatewayTransport transport;
    char errorText[256];
    if (!transport.Valid()) {
        GatewayTransport::LastErrorText(errorText, sizeof errorText);
        WRITE_LOG("Socket Error:%s", errorText);
        return kSendXmlSetupFailed;
    }
    const char* address = settings.MIS_SERVER_IP;
    // Within 1 to 65535: GatewayAddressUsable said so.
    const uint16_t port = static_cast<uint16_t>(settings.ServerPort);
    char dotted[16];
    if (!GatewayIpv4(address, dotted, sizeof dotted)) return kSendXmlConnectFailed;
    // The connect waits no longer than a read of the answer may: a gateway that never
    // accepts costs the till one time-out, not the system's minutes.
    const unsigned timeoutMs = ReceiveTimeoutMs(settings);
    if (settings.TLS == 1 && !TlsSettingsUsable(settings, dotted, port)) {
        return kSendXmlConnectFailed;
    }
    const ConnectResult connected = transport.Connect(dotted, port, timeoutMs);
    if (connected != kConnectOk) {
        GatewayTransport::LastErrorText(errorText, sizeof errorText);
        WRITE_LOG("Connect Error:%s", errorText);
        if (connected == kConnectTimedOut) {
            WRITE_LOG("connect to [%s:%d] timed out after %u s", address, port, timeoutMs / 1000);
        } else {
            WRITE_LOG("connect to [%s:%d] failed: %s", address, port, errorText);
        }
        return kSendXmlConnectFailed;
    }
    WRITE_LOG("Connect [%s:%d] OK", address, port);
    // Over TLS nothing of the request goes out before the server's certificate passed every
    // check; a failure is a failed connection, never a fall back to plain TCP.
    if (settings.TLS == 1 &&
        !SecureTheConnection(transport, settings, folder_, dotted, port, timeoutMs)) {
        return kSendXmlConnectFailed;
    }

    const int sent = SendRequest(transport, mode, request, length);
    if (sent != kSendXmlOk) return sent;

    if (!transport.SetReceiveTimeout(timeoutMs)) {
        WRITE_LOG("RecvTimeOut init err");
        return kSendXmlSetupFailed;
    }

    std::vector<char> body(kReplyBufferSize, '\0');
    int bodyLength = 0;
    const int received = ReceiveReply(transport, mode, timeoutMs, body, &bodyLength);
    if (received != kSendXmlOk) return received;
    WRITE_LOG("Recv Buf[%d] =[%s]", bodyLength, body.data());

    RemoveLineBreaksAndTabs(body.data());
    const int textLength = static_cast<int>(strlen(body.data()));
    memcpy(reply, body.data(), static_cast<size_t>(textLength) + 1);
    *replyLength = textLength;
    return kSendXmlOk;
}
