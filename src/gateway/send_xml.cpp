/*
 * Performs one request and reply with the gateway over a plain TCP socket, in one of two framings
 * picked by the MISMODE setting. SendAndRecv keeps a fixed order: start the socket layer, connect,
 * frame and send, set the receive time-out, read the header, then read as many body bytes as it
 * announces. The helpers before it build the frame, read and decode the header and strip the text.
 * The caller's reply buffer and length are written only at the very end, so a negative result
 * leaves them as they were.
 */
#include "gateway/send_xml.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/settings.h"
#include "core/text_util.h"
#include "platform/platform.h"

namespace {

constexpr int kDefaultTimeOutSeconds = 60;

// Owns the socket for one exchange, so every way out closes it.
class Connection {
public:
    Connection() : socket_(PlatformTcpSocket()) {}
    ~Connection() { PlatformSocketClose(socket_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    SocketHandle Get() const { return socket_; }
    bool Valid() const { return socket_ != kInvalidSocket; }

private:
    SocketHandle socket_;
};

// The framed request: "%06d" + text, or two bytes of (length + 2) big-endian + "HQ" + text.
int FrameRequest(int mode, const char* request, int length, char* frame) {
    const int header = mode == 0 ? 6 : 4;
    // The last byte of the buffer stays free for the terminator: a request may have 4095 - 6 =
    // 4089 characters in mode 0 and 4095 - 4 = 4091 in mode 1. The limit also keeps the decimal
    // length within its six digits.
    if (length < 0 || length + header > kSendBufferSize - 1) return -1;
    if (mode == 0) {
        snprintf(frame, kSendBufferSize, "%06d", length);
    } else {
        // The announced length counts "HQ" too: 300 characters give 302, which is 0x012E, sent as
        // 01 2E.
        frame[0] = static_cast<char>(((length + 2) >> 8) & 0xFF);
        frame[1] = static_cast<char>((length + 2) & 0xFF);
        frame[2] = 'H';
        frame[3] = 'Q';
    }
    memcpy(frame + header, request, static_cast<size_t>(length));
    frame[header + length] = '\0';
    return header + length;
}

// Reads the reply header whole, even when it arrives in pieces. -1 on an error or time-out;
// a gateway that closes early leaves the rest of the header zero.
int ReadHeader(SocketHandle socket, char* header, int size) {
    int got = 0;
    while (got < size) {
        const long piece =
            PlatformSocketReceive(socket, header + got, static_cast<size_t>(size - got));
        if (piece < 0) return -1;
        if (piece == 0) break;
        got += static_cast<int>(piece);
    }
    return got;
}

int BodyLength(int mode, const char* header) {
    if (mode == 0) return ReadLeadingInt(header);
    // Plain char may be signed, so without the casts a byte of 0x80 or more could count as
    // negative. 01 2E gives 256 + 46 = 302.
    return static_cast<unsigned char>(header[0]) * 256 + static_cast<unsigned char>(header[1]);
}

void RemoveLineBreaksAndTabs(char* text) {
    // Works in place: `to` never runs ahead of `from`, so no character is overwritten before it
    // has been read.
    char* to = text;
    for (const char* from = text; *from != '\0'; ++from) {
        if (*from != '\r' && *from != '\n' && *from != '\t') *to++ = *from;
    }
    *to = '\0';
}

}  // namespace

int CSendXML::SendAndRecv(const char* request, int length, char* reply, int* replyLength) {
    const int mode = g_Settings.MISMODE;
    if (mode != 0 && mode != 1) {
        WRITE_LOG("MISMODE[%d] error: only 0 and 1 are known framings", mode);
        return -2;
    }
    // Must come before the Connection below, whose constructor already makes the socket.
    const int error = PlatformSocketsStartup();
    if (error != 0) {
        WRITE_LOG("WSAStartup() Failed:%d", error);
        return -2;
    }
    Connection connection;
    char errorText[256];
    if (!connection.Valid()) {
        PlatformSocketErrorText(errorText, sizeof errorText);
        WRITE_LOG("Socket Error:%s", errorText);
        return -2;
    }
    const char* address = g_Settings.MIS_SERVER_IP;
    const uint16_t port = static_cast<uint16_t>(g_Settings.ServerPort);
    if (!PlatformSocketConnect(connection.Get(), address, port)) {
        PlatformSocketErrorText(errorText, sizeof errorText);
        WRITE_LOG("Connect Error:%s", errorText);
        return -3;
    }
    WRITE_LOG("Connect [%s:%d] OK", address, port);

    std::vector<char> frame(kSendBufferSize, '\0');
    const int frameLength = FrameRequest(mode, request, length, frame.data());
    if (frameLength < 0) {
        WRITE_LOG("request of %d bytes does not fit the send buffer", length);
        return -4;
    }
    // In the two-byte framing the first line stops at a zero length byte; the second
    // shows the request from "HQ" on.
    WRITE_LOG("szSendBuf:%s", frame.data());
    WRITE_LOG("szSendBuf2:%s", frame.data() + 2);
    if (PlatformSocketSend(connection.Get(), frame.data(), static_cast<size_t>(frameLength)) !=
        frameLength) {
        WRITE_LOG("Write to MisWxServer Err!");
        return -4;
    }

    int timeOut = g_Settings.TIME_OUT;
    if (timeOut <= 0) {
        // A receive time-out of 0 would wait for ever; the till must get its answer.
        WRITE_LOG("TIME_OUT[%d] is no time-out, %d used", timeOut, kDefaultTimeOutSeconds);
        timeOut = kDefaultTimeOutSeconds;
    }
    // The limit holds for each receive call on its own, so a reply arriving in many pieces may
    // take longer than TIME_OUT in all.
    if (!PlatformSocketSetReceiveTimeout(connection.Get(),
                                         static_cast<unsigned>(timeOut) * 1000u)) {
        WRITE_LOG("RecvTimeOut init err");
        return -2;
    }

    char header[100] = {0};
    if (ReadHeader(connection.Get(), header, mode == 0 ? 6 : 2) < 0) {
        WRITE_LOG("Read data from MisWXServer Err!");
        return -5;
    }
    const int bodyLength = BodyLength(mode, header);
    // Keeps at least one byte of `body` out of reach of the receives, so the zero it was filled
    // with ends the text for the log and for strlen.
    if (bodyLength >= kReplyBufferSize) {
        WRITE_LOG("reply of %d bytes is longer than %d, refused", bodyLength, kReplyBufferSize - 1);
        return -5;
    }

    std::vector<char> body(kReplyBufferSize, '\0');
    int got = 0;
    while (got < bodyLength) {
        const long piece = PlatformSocketReceive(connection.Get(), body.data() + got,
                                                 static_cast<size_t>(bodyLength - got));
        // A close is a failure here, unlike in ReadHeader, because announced bytes are still
        // missing.
        if (piece <= 0) {
            WRITE_LOG("Read data from MisServer Err!");
            return -5;
        }
        WRITE_LOG("rcv count=[%d]", static_cast<int>(piece));
        got += static_cast<int>(piece);
    }
    WRITE_LOG("Recv Buf[%d] =[%s]", bodyLength, body.data());

    RemoveLineBreaksAndTabs(body.data());
    // Measured after the removal, so the length handed back can be smaller than the one announced.
    // It is at most 4095, which with the terminator fits the caller's kReplyBufferSize bytes.
    const int textLength = static_cast<int>(strlen(body.data()));
    memcpy(reply, body.data(), static_cast<size_t>(textLength) + 1);
    *replyLength = textLength;
    return 0;
}
