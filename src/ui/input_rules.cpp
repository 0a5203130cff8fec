#include "ui/input_rules.h"

#include <cstring>

#include "core/trans_record.h"

const char* CheckScannedCode(const char* code) {
    // strlen counts bytes: 17 is refused, 18 passes.
    const size_t length = strlen(code);
    return length == 18 || length == 19 ? nullptr : "输入长度错误";
}

const char* CheckOrderId(const char* entry) {
    return entry[0] == '\0' ? "输入信息为空" : nullptr;
}

const char* OrderIdPrompt(int transType) {
    switch (TransTypeOf(transType).input) {
        case TransInput::kRefundReference:
            return "请扫描或输入付款凭证号（仅云闪付支持）/订单号/参考号";
        case TransInput::kVoidReference: return "请扫描或输入订单号/凭证号/参考号";
        default: return "条码支付：请扫描订单号/付款凭证号或手动输入参考号/凭证号";
    }
}
