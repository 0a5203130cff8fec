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
};

struct Fault {
    FaultKind kind = FaultKind::kNone;
    int delayMs = 0;        // kDelay
    std::string respCode;   // kReply
    std::string result;     // kReply (GBK)
};

// One request as the simulator saw it and what it did with it.
struct Exchange {
    std::string frame;    // every byte received, header included
    std::string request;  // the request text (JSON) without the header
    int transType = 0;    // "transtype" of the request, 0 when unreadable
    std::string respCode; // what was answered ("" when nothing was)
    std::string reply;    // the reply text sent, without the header
};

class Simulator {
public:
    // mode 0: six ASCII digits of length; mode 1: two bytes big-endian length (+ "HQ" in
    // requests).
    explicit Simulator(int mode);
    ~Simulator();  // stops
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Listens on address:port (port 0: any free port) and serves on a thread of its own.
    bool Start(uint16_t port = 0, const char* address = "127.0.0.1");
    void Stop();
    uint16_t Port() const;

    // Faults apply to the next requests in order, one each; requests beyond the queue get
    // bank mode.
    void QueueFault(const Fault& fault);

    // Every exchange so far, in order of arrival.
    std::vector<Exchange> Exchanges() const;
    void ClearExchanges();

    // Forgets the day's orders.
    void ResetBank();

    // Called after every exchange, for the program's one line per exchange.
    void SetExchangeListener(void (*listener)(const Exchange&, void* context), void* context);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Reads a fault script: one fault per line for the next request each, "#" comments:
//   bank | delay MS | never-answer | close | header-only | short-body | not-json |
//   oversized | reply CODE [RESULT...]
// Returns false (and the line number in *badLine) on a line it cannot read.
bool ParseFaultScript(const std::string& text, std::vector<Fault>* faults, int* badLine);

}  // namespace gateway_sim
