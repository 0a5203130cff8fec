// This build has no gateway client yet: every exchange ends as one with an unreachable
// gateway would, so the driver's paths all end in a well-formed answer.
#include "gateway/exchange.h"

#include "core/log.h"

int ExchangeSilent(TransQrRecord* rec) {
    WRITE_LOG("gateway client not available in this build");
    CopyField(rec->RespCode, "FN");
    CopyField(rec->RespMsg, "连接银行支付网关错误");
    return -1;
}
