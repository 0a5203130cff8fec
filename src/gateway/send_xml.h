// The connection to the bank's gateway: one TCP connection, one framed request, one
// framed reply.
#pragma once

// Sizes of the exchange's buffers; a reply may announce at most kReplyBufferSize - 1 bytes.
constexpr int kSendBufferSize = 4096;
constexpr int kReplyBufferSize = 4096;

class CSendXML {
public:
    CSendXML() = default;
    virtual ~CSendXML() = default;
    CSendXML(const CSendXML&) = delete;
    CSendXML& operator=(const CSendXML&) = delete;

    // Sends the request and reads the reply into a buffer of kReplyBufferSize bytes, every
    // CR, LF and TAB removed. 0: reply read; -2: sockets, socket or time-out set-up failed
    // (or the framing setting is unknown); -3: connection failed; -4: request not sent in
    // full; -5: the reply did not come (error, time-out, cut short or too long).
    int SendAndRecv(const char* request, int length, char* reply, int* replyLength);
};
