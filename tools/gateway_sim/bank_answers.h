// Codes and texts of bank mode. Success is always "00"; each refusal has a code of its own
// kind and a text that says what was wrong.
#pragma once

#include "gateway_sim/json_members.h"

namespace gateway_sim {

struct BankReason {
    const char* code;
    const char* text;
};

constexpr BankReason kApproved{"00", "交易成功"};
constexpr BankReason kReversed{"00", "冲正成功"};
constexpr BankReason kRefunded{"00", "退货成功"};
constexpr BankReason kVoided{"00", "撤销成功"};
constexpr BankReason kSettled{"00", "结算成功"};

constexpr BankReason kAlreadyVoided{"12", "原交易已撤销"};
constexpr BankReason kAlreadyReversed{"12", "原交易已冲正"};
constexpr BankReason kAlreadyRefunded{"12", "原交易已退货，不能撤销"};
constexpr BankReason kBadAmount{"13", "交易金额无效"};
constexpr BankReason kBadAuthCode{"14", "付款码无效"};
constexpr BankReason kNotFound{"25", "原交易不存在"};
constexpr BankReason kNoRefund{"25", "无退款记录"};
constexpr BankReason kNothingToReprint{"25", "无可重打印的交易"};
constexpr BankReason kBadRequest{"30", "请求报文格式错误"};
constexpr BankReason kMissingOrderId{"30", "缺少订单号"};
constexpr BankReason kMissingReference{"30", "缺少原交易信息"};
constexpr BankReason kUnsupported{"40", "不支持的交易类型"};
constexpr BankReason kOverRefund{"61", "退款金额超过可退金额"};

inline void Tell(ReplyMembers* reply, const BankReason& reason) {
    reply->Set("respcode", reason.code);
    reply->Set("result", reason.text);
}

}  // namespace gateway_sim
