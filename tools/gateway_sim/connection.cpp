#include "gateway_sim/connection.h"

#include <algorithm>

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
bool ReadRequest(Channel& channel, int mode, const std::atomic<bool>& stop, Exchange* arrived) {
    size_t following = 0;
    if (!ReceiveBytes(channel, RequestHeaderSize(mode), kRequestIdleMs, stop, &arrived->frame) ||
        !RequestFollowingBytes(mode, arrived->frame, &following))
        return false;
    std::string body;
    const bool whole = ReceiveBytes(channel, following, kRequestIdleMs, stop, &body);
    arrived->frame += body;
    const bool framed = RequestText(mode, body, &arrived->request);
    RequestMembers members;
    if (members.Parse(arrived->request)) arrived->transType = members.Number("transtype");
    return whole && framed;
}

// How a connection ends once its answer (or what stands for it) has gone out.
enum class Ending { kClose, kHold, kReset };

// What went out for a request: the code and text of an answer that the till can read as
// the protocol says ("" when there is none), the text sent, and how the connection ends.
struct Sent {
    std::string respCode;
    std::string reply;
    Ending ending = Ending::kClose;
};

// The length that a kLengthAbove or kLengthBelow header announces for a body of `size`.
size_t MisstatedLength(const Fault& fault, size_t size) {
    const size_t off = static_cast<size_t>(std::max(fault.bytes, 0));
    if (fault.kind == FaultKind::kLengthAbove) return size + off;
    return size > off ? size - off : 0;
}

// The faults of the way the answer travels: cut off, in pieces, or framed so that it does
// not fit its header.
Sent SendReshaped(Channel& channel, int mode, const Plan& plan, const std::atomic<bool>& stop) {
    const std::string& text = plan.text;
    const std::string frame = ReplyFrame(mode, text);
    const Sent whole{plan.respCode, text, Ending::kClose};
    const Fault& fault = plan.fault;
    switch (fault.kind) {
        case FaultKind::kReset: return {"", "", Ending::kReset};
        case FaultKind::kDrip: {
            const int gap = fault.delayMs > 0 ? fault.delayMs : kDefaultDripMs;
            return SendByteByByte(channel, frame, static_cast<unsigned>(gap), stop) ? whole
                                                                                    : Sent{};
        }
        case FaultKind::kSegments:
            channel.SetNoDelay();
            return SendByteByByte(channel, frame, 0, stop) ? whole : Sent{};
        case FaultKind::kCloseAfter: {
            const size_t count =
                std::min(frame.size(), static_cast<size_t>(std::max(fault.bytes, 0)));
            const size_t header = frame.size() - text.size();
            SendAll(channel, frame.substr(0, count));
            return {"", count > header ? frame.substr(header, count - header) : ""};
        }
        case FaultKind::kLengthAbove:
        case FaultKind::kLengthBelow:
            SendAll(channel, ReplyHeader(mode, MisstatedLength(fault, text.size())) + text);
            return {"", text};
        case FaultKind::kWrongHeader:
            SendAll(channel, ReplyFrame(mode == 1 ? 0 : 1, text));
            return {"", text};
        case FaultKind::kTwoFrames:
            return SendAll(channel, frame + ReplyFrame(mode, plan.second)) ? whole : Sent{};
        default: return {};
    }
}

Sent SendAnswer(Channel& channel, int mode, const Plan& plan, const std::atomic<bool>& stop) {
    const std::string& text = plan.text;
    const Fault& fault = plan.fault;
    switch (fault.kind) {
        case FaultKind::kDelay:
            if (!SleepUnlessStopped(static_cast<unsigned>(fault.delayMs), stop)) return {};
            [[fallthrough]];
        case FaultKind::kNone:
        case FaultKind::kReply:
            if (!SendAll(channel, ReplyFrame(mode, text))) return {};
            return {plan.respCode, text, Ending::kClose};
        case FaultKind::kNeverAnswer: return {"", "", Ending::kHold};
        case FaultKind::kCloseWithoutAnswer: return {};
        case FaultKind::kHeaderOnly:
            SendAll(channel, ReplyHeader(mode, text.size()));
            return {"", "", Ending::kHold};
        case FaultKind::kShortBody: {
            const std::string part = text.substr(0, text.size() / 2);
            SendAll(channel, ReplyHeader(mode, text.size()) + part);
            return {"", part, Ending::kHold};
        }
        case FaultKind::kNotJson:
            SendAll(channel, ReplyFrame(mode, kNotJsonText));
            return {"", kNotJsonText};
        case FaultKind::kRaw:
            SendAll(channel, ReplyFrame(mode, fault.result));
            return {"", fault.result};
        case FaultKind::kOversizedLength: {
            // The answer itself, padded to the announced length: a till that reads it all
            // still finds the JSON, one that refuses it has read nothing it should not.
            std::string body = text.substr(0, kOversizedLength);
            body.resize(kOversizedLength, ' ');
            SendAll(channel, ReplyHeader(mode, kOversizedLength) + body);
            return {"", body};
        }
        default: return SendReshaped(channel, mode, plan, stop);
    }
}
}  // namespace

void ServeConnection(Channel& channel, int mode, ExchangeDesk* desk,
                     const std::atomic<bool>& stop) {
    Exchange arrived;
    Plan plan;
    const bool whole = ReadRequest(channel, mode, stop, &arrived);
    // A peer that connects and leaves without a byte (a port probe) made no exchange.
    if (arrived.frame.empty()) return channel.Close();
    arrived.clientSubject = channel.PeerSubject();
    const uint64_t id = desk->Arrived(arrived, whole, &plan);
    // The bank has taken the request by now, as when an answer is lost on its way back.
    const Sent sent =
        whole && channel.BeforeAnswer() ? SendAnswer(channel, mode, plan, stop) : Sent{};
    desk->Answered(id, sent.respCode, sent.reply);
    if (sent.ending == Ending::kReset) return channel.Abort();
    if (sent.ending == Ending::kHold) HoldOpen(channel, stop);
    channel.Close();
}

}  // namespace gateway_sim
