// gateway-sim: a stand-in for the bank's payment gateway, for tests (in process) and for
// integrators (the gateway-sim program). It speaks both framings of the gateway protocol
// and answers like a gateway would (bank mode), or fails on purpose (faults), chosen per
// request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gateway_sim {

// The merchant and terminal that bank mode answers with.
constexpr char kMerchantCode[] = "898310048990001";
constexpr char kTerminalCode[] = "10000001";

// Every fault but kReply still lets the bank handle the request, as when a real gateway's
// answer is lost or mangled on its way back: a payment whose answer never came exists until
// it is reversed. kReply leaves the bank untouched.
enum class FaultKind {
    kNone,                // bank mode: a real answer
    kDelay,               // bank answer after delayMs
    kNeverAnswer,         // read the request, keep the connection open, send nothing
    kCloseWithoutAnswer,  // read the request, close the connection
    kHeaderOnly,          // send a header announcing a body, then nothing
    kShortBody,           // send a header and fewer body bytes than announced, then nothing
    kNotJson,             // a well-framed body that is not JSON
    kOversizedLength,     // a header announcing 5000 bytes (more than a client may read)
    kReply,               // answer respCode and result (plus the bank's other members)
    kRaw,                 // a well-framed body of exactly `result` (empty: a header of 0)
    kReset,               // read the request, then reset the connection (no answer)
    kDrip,                // the whole answer one byte at a time, delayMs apart (0: 10 ms)
    kSegments,            // the whole answer in 1-byte sends back to back, no coalescing
    kCloseAfter,          // the first `bytes` bytes of the answer (header included), close
    kLengthAbove,         // a header announcing `bytes` more than the body sent, close
    kLengthBelow,         // a header announcing `bytes` less than the body sent (at least 0)
    kWrongHeader,         // the answer framed with the other mode's header
    kTwoFrames,           // the answer and a second answer (respcode 96) in one send
};

// The pause between the bytes of a kDrip answer when the fault names none.
constexpr int kDefaultDripMs = 10;

struct Fault {
    FaultKind kind = FaultKind::kNone;
    int delayMs = 0;       // kDelay; kDrip: between two bytes
    std::string respCode;  // kReply
    std::string result;    // kReply (GBK); kRaw: the whole body
    int bytes = 0;         // kCloseAfter, kLengthAbove, kLengthBelow
};

// One request as the simulator saw it and what it did with it.
struct Exchange {
    std::string frame;     // every byte received, header included
    std::string request;   // the request text (JSON) without the header
    int transType = 0;     // "transtype" of the request, 0 when unreadable
    std::string respCode;  // what was answered ("" when nothing was)
    std::string reply;     // the reply text sent, without the header (the first frame's)
    // Over TLS, the subject of the certificate the client presented (RFC 2253, as
    // "CN=till-0001,O=Shop"); "" when it presented none.
    std::string clientSubject;
};

// What a TLS gateway asks of its clients beyond the handshake itself.
struct TlsSettings {
    // Set: every client must present a certificate that a CA in this PEM file issued; one
    // without, or with another, is refused in the handshake.
    std::string clientCaFile;
    // 12: TLS 1.2 at most; 0: up to TLS 1.3.
    int maxVersion = 0;
    // After each request, before its answer, the simulator asks for a new handshake (a
    // secure renegotiation) and answers once it is done; implies TLS 1.2, which is the last
    // version that has renegotiation.
    bool renegotiate = false;
};

class Simulator {
public:
    // mode 0: six ASCII digits of length; mode 1: two bytes big-endian length (+ "HQ" in
    // requests).
    explicit Simulator(int mode);
    ~Simulator();  // stops
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Serves every later connection over TLS (1.2 or later) with the certificate chain
    // (PEM, the server's own first) and its key (PEM). Before Start only; false with the
    // reason in *error (may be null) when the files cannot be used or this system has no TLS
    // server (Windows). A peer that speaks no TLS gets nothing and makes no exchange; an
    // orderly close sends close_notify, a reset sends nothing of TLS.
    bool UseTls(const std::string& certFile, const std::string& keyFile, std::string* error);
    // The same, with what it asks of its clients.
    bool UseTls(const std::string& certFile, const std::string& keyFile,
                const TlsSettings& settings, std::string* error);

    // Listens on address:port (port 0: any free port) and serves on a thread of its own.
    bool Start(uint16_t port = 0, const char* address = "127.0.0.1");
    void Stop();
    uint16_t Port() const;

    // Waits until every connection has ended and its thread is joined (each thread holds a
    // handle on Windows until then); false when timeoutMs passed first.
    bool WaitUntilIdle(unsigned timeoutMs);

    // Faults apply to the next requests in order, one each; requests beyond the queue get
    // bank mode.
    void QueueFault(const Fault& fault);

    // Every exchange so far, in order of arrival. An exchange is recorded as soon as its
    // request is in (or its connection ended before it was), and completed when the answer
    // has gone out.
    std::vector<Exchange> Exchanges() const;
    void ClearExchanges();

    // Forgets the day's orders.
    void ResetBank();

    // Called after every exchange, for the program's one line per exchange: on the
    // connection's own thread, once the answer (or what stands for it) has gone out and
    // before a held connection waits for its peer.
    void SetExchangeListener(void (*listener)(const Exchange&, void* context), void* context);

    // Called for every request that arrived whole, before anything of its answer goes out:
    // on the connection's own thread, with the exchange as recorded so far.
    void SetArrivalListener(void (*listener)(const Exchange&, void* context), void* context);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Reads a fault script: one fault per line for the next request each, "#" comments:
//   bank | delay MS | never-answer | close | header-only | short-body | not-json |
//   oversized | reply CODE [RESULT...] | raw [BODY...] | reset | drip [MS] | segments |
//   close-after N | length-above K | length-below K | wrong-header | two-frames
// Comments take whole lines; RESULT and BODY are the rest of the line, GBK as the gateway's texts
// are. drip waits 10 ms between two bytes unless MS says otherwise; K is at least 1. On
// success *faults holds the script's faults; on a line it cannot read it returns false with
// the line number (from 1) in *badLine and what is wrong with it in *reason ("unknown fault
// 'dealy'", "delay needs milliseconds"; either may be null), and leaves *faults alone.
bool ParseFaultScript(const std::string& text, std::vector<Fault>* faults, int* badLine,
                      std::string* reason = nullptr);

}  // namespace gateway_sim
