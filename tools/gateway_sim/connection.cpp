#include "gateway_sim/connection.h"

#include "gateway_sim/framing.h"
#include "gateway_sim/json_members.h"
#include "gateway_sim/socket_io.h"

namespace gateway_sim {

namespace {
// A till sends its whole request at once; a peer silent this long in the middle of one has
// gone away.
constexpr unsigned kRequestIdleMs = 10000;
// More than the till's 4096-byte reply buffer can take.
constexpr size_t kOversizedLength = 5000;
// What a proxy in front of a gateway sends when the gateway behind it is down.
constexpr char kNotJsonText[] = "<html><body>502 Bad Gateway</body></html>";

// Reads one request into *arrived; false when it did not arrive whole and well framed.
bool ReadRequest(SocketHandle socket, int mode, const std::atomic<bool>& stop, Exchange* arrived) {
    size_t following = 0;
    if (!ReceiveBytes(socket, RequestHeaderSize(mode), kRequestIdleMs, stop, &arrived->frame) ||
        !RequestFollowingBytes(mode, arrived->frame, &following))
        return false;
    std::string body;
    const bool whole = ReceiveBytes(socket, following, kRequestIdleMs, stop, &body);
    arrived->frame += body;
    const bool framed = RequestText(mode, body, &arrived->request);
    RequestMembers members;
    if (members.Parse(arrived->request)) arrived->transType = members.Number("transtype");
    return whole && framed;
}

void Answer(SocketHandle socket, int mode, const Plan& plan, uint64_t id, ExchangeDesk* desk,
            const std::atomic<bool>& stop) {
    const std::string& text = plan.text;
    switch (plan.fault.kind) {
        case FaultKind::kDelay:
            if (!SleepUnlessStopped(static_cast<unsigned>(plan.fault.delayMs), stop)) break;
            [[fallthrough]];
        case FaultKind::kNone:
        case FaultKind::kReply:
            if (SendAll(socket, ReplyFrame(mode, text)))
                return desk->Answered(id, plan.respCode, text);
            break;
        case FaultKind::kNeverAnswer: desk->Answered(id, "", ""); return HoldOpen(socket, stop);
        case FaultKind::kCloseWithoutAnswer: break;
        case FaultKind::kHeaderOnly:
            SendAll(socket, ReplyHeader(mode, text.size()));
            desk->Answered(id, "", "");
            return HoldOpen(socket, stop);
        case FaultKind::kShortBody: {
            const std::string part = text.substr(0, text.size() / 2);
            SendAll(socket, ReplyHeader(mode, text.size()) + part);
            desk->Answered(id, "", part);
            return HoldOpen(socket, stop);
        }
        case FaultKind::kNotJson:
            SendAll(socket, ReplyFrame(mode, kNotJsonText));
            return desk->Answered(id, "", kNotJsonText);
        case FaultKind::kRaw:
            SendAll(socket, ReplyFrame(mode, plan.fault.result));
            return desk->Answered(id, "", plan.fault.result);
        case FaultKind::kOversizedLength: {
            // The answer itself, padded to the announced length: a till that reads it all
            // still finds the JSON, one that refuses it has read nothing it should not.
            std::string body = text.substr(0, kOversizedLength);
            body.resize(kOversizedLength, ' ');
            SendAll(socket, ReplyHeader(mode, kOversizedLength) + body);
            return desk->Answered(id, "", body);
        }
    }
    desk->Answered(id, "", "");
}
}  // namespace

void ServeConnection(SocketHandle socket, int mode, ExchangeDesk* desk,
                     const std::atomic<bool>& stop) {
    Exchange arrived;
    Plan plan;
    const bool whole = ReadRequest(socket, mode, stop, &arrived);
    // A peer that connects and leaves without a byte (a port probe) made no exchange.
    if (arrived.frame.empty()) return PlatformSocketClose(socket);
    const uint64_t id = desk->Arrived(arrived, whole, &plan);
    if (whole) {
        Answer(socket, mode, plan, id, desk, stop);
    } else {
        desk->Answered(id, "", "");
    }
    PlatformSocketClose(socket);
}

}  // namespace gateway_sim
