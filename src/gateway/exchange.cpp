#include "gateway/exchange.h"

#include <vector>

#include "core/log.h"
#include "gateway/gateway_messages.h"
#include "gateway/gateway_connection.h"
#include "platform/close_target.h"
#include "platform/seams.h"

namespace {

// The record's outcome of a failed transport.
void RecordTransportFailure(TransQrRecord* rec, int result) {
    CopyField(rec->RespCode, "FN");
    switch (result) {
        case kSendXmlNoReply: RecordNoAnswer(rec); break;
        case kSendXmlConnectFailed: CopyField(rec->RespMsg, "连接银行支付网关错误"); break;
        case kSendXmlSetupFailed: CopyField(rec->RespMsg, "初始化通讯错误"); break;
        default: break;  // not sent in full: the message stays as it was
    }
}

// The exchange of both modes; `notify` (worker only) is told once, before the record's
// failure code is written: the dialog's modal run returns only after the worker has ended.
ExchangeOutcome Exchange(const ExchangeJob& job, const WindowHandle* notify) {
    auto close = [notify] {
        if (notify != nullptr) PlatformPostClose(*notify);
    };
    TransQrRecord* rec = job.record;
    CSendXML connection(*job.settings, job.folder);
    std::vector<char> request(kSendBufferSize, '\0');
    std::vector<char> reply(kReplyBufferSize, '\0');

    const int length = PackXML(rec, *job.settings, request.data());
    WRITE_LOG("len = [%d]", length);
    WRITE_LOG("szSendBuf = [%s]", request.data());

    int replyLength = 0;
    const int result = connection.SendAndRecv(request.data(), length, reply.data(), &replyLength);
    if (result != kSendXmlOk) {
        close();
        RecordTransportFailure(rec, result);
        return kExchangeNotAnswered;
    }
    const PlatformSeams* seams = ActiveSeams();
    if (seams != nullptr && seams->exchange != nullptr) seams->exchange();
    if (UnpackXML(rec, reply.data(), job.printList) != kUnpackOk) {
        close();
        WRITE_LOG("UnpackJSON err");
        return kExchangeUnreadable;
    }
    close();
    return kExchangeAnswered;
}

}  // namespace

void RecordNoAnswer(TransQrRecord* rec) {
    CopyField(rec->RespCode, "NR");
    CopyField(rec->RespMsg, "接收银行返回超时");
}

ExchangeOutcome ExchangeSilent(const ExchangeJob& job) {
    return Exchange(job, nullptr);
}

unsigned ExchangeThreadProc(void* job, void* notify) {
    return Exchange(*static_cast<const ExchangeJob*>(job),
                    static_cast<const WindowHandle*>(notify));
}
