// The connection to the bank's gateway: one TCP connection, one framed request, one
// framed reply.
#pragma once

#include "core/settings.h"

// Sizes of the exchange's buffers; a reply may announce at most kReplyBufferSize - 1 bytes.
constexpr int kSendBufferSize = 4096;
constexpr int kReplyBufferSize = 4096;

// Results of SendAndRecv.
enum SendXmlResult {
    kSendXmlOk = 0,
    kSendXmlSetupFailed = -2,    // sockets, socket or time-out set-up; unknown framing
    kSendXmlConnectFailed = -3,  // the connection failed
    kSendXmlNotSent = -4,        // the request was not sent in full
    kSendXmlNoReply = -5,        // error, time-out, cut short or too long
};

// The name is the protocol's; what it sends and reads back is JSON.
class CSendXML {
public:
    // The gateway, framing, time-out and TLS of the call's settings; the TLS files are
    // relative to the library's folder.
    CSendXML(const MisSettings& settings, const char* folder)
        : settings_(settings), folder_(folder) {}
    virtual ~CSendXML() = default;
    CSendXML(const CSendXML&) = delete;
    CSendXML& operator=(const CSendXML&) = delete;

    // Sends the request and reads the reply into a buffer of kReplyBufferSize bytes, every
    // CR, LF and TAB removed. Returns one of SendXmlResult.
    int SendAndRecv(const char* request, int length, char* reply, int* replyLength);

private:
    const MisSettings& settings_;
    const char* folder_;
};
