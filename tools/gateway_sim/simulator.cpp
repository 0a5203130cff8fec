#include <chrono>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "gateway_sim/bank.h"
#include "gateway_sim/connection.h"
#include "gateway_sim/gateway_sim.h"
#include "gateway_sim/scripted_reply.h"
#include "gateway_sim/socket_io.h"
#include "gateway_sim/tls_server.h"
#include "platform/server_socket.h"

namespace gateway_sim {

namespace {
// The lock of the simulator's records. Every connection's thread and the test's own thread
// take it, and a std::mutex of MinGW keeps a handle from its first contention on: a handle
// that would show in the counts that tests take to find a leak in the library. The holders
// only copy a few records, so waiting is a yield.
class SpinLock {
public:
    void lock() {
        while (held_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    void unlock() { held_.clear(std::memory_order_release); }

private:
    std::atomic_flag held_ = ATOMIC_FLAG_INIT;
};

// A peer gets as long for its handshake as for its request.
constexpr unsigned kHandshakeMs = 10000;

// A connection on a thread of its own, so that a peer holding one open blocks nobody.
struct Worker {
    std::thread thread;
    std::atomic<bool> done{false};
};
}  // namespace

struct Simulator::State : ExchangeDesk {
    explicit State(int m) : mode(m) {}

    uint64_t Arrived(const Exchange& arrived, bool whole, Plan* plan) override;
    void Answered(uint64_t id, const std::string& respCode, const std::string& reply) override;

    void Serve();
    void ReapFinished();
    void ServeOne(SocketHandle socket);

    const int mode;
    std::atomic<bool> stop{false};
    SocketHandle listener = kInvalidSocket;
    uint16_t port = 0;
    std::thread server;
    std::unique_ptr<TlsServer> tls;              // none: plain TCP
    std::list<std::unique_ptr<Worker>> workers;  // the server thread's alone

    // How many connection threads are not yet joined, for WaitUntilIdle, which polls it.
    std::atomic<size_t> unjoined{0};

    mutable SpinLock mutex;  // guards everything below
    std::deque<Fault> faults;
    std::vector<Exchange> exchanges;
    std::vector<uint64_t> exchangeIds;  // parallel to exchanges
    uint64_t lastId = 0;
    Bank bank;
    void (*listenerCallback)(const Exchange&, void*) = nullptr;
    void* listenerContext = nullptr;
    void (*arrivalCallback)(const Exchange&, void*) = nullptr;
    void* arrivalContext = nullptr;
};

uint64_t Simulator::State::Arrived(const Exchange& arrived, bool whole, Plan* plan) {
    uint64_t id = 0;
    void (*callback)(const Exchange&, void*) = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<SpinLock> lock(mutex);
        exchanges.push_back(arrived);
        id = ++lastId;
        exchangeIds.push_back(id);
        if (!whole) return id;
        if (!faults.empty()) {
            plan->fault = faults.front();
            faults.pop_front();
        }
        if (plan->fault.kind == FaultKind::kReply) {
            plan->respCode = plan->fault.respCode;
            plan->text = ScriptedReply(arrived.request, plan->fault.respCode, plan->fault.result);
        } else {
            const BankAnswer answer = bank.Answer(arrived.request);
            plan->respCode = answer.respCode;
            plan->text = answer.text;
        }
        // A till that takes the second frame for its answer sees a failure it did not get.
        if (plan->fault.kind == FaultKind::kTwoFrames)
            plan->second = ScriptedReply(arrived.request, "96", "系统故障");
        callback = arrivalCallback;
        context = arrivalContext;
    }
    if (callback != nullptr) callback(arrived, context);
    return id;
}

void Simulator::State::Answered(uint64_t id, const std::string& respCode,
                                const std::string& reply) {
    Exchange done;
    void (*callback)(const Exchange&, void*) = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<SpinLock> lock(mutex);
        // Cleared in the meantime: there is no record to complete.
        size_t index = exchangeIds.size();
        while (index > 0 && exchangeIds[index - 1] != id) --index;
        if (index == 0) return;
        Exchange& exchange = exchanges[index - 1];
        exchange.respCode = respCode;
        exchange.reply = reply;
        done = exchange;
        callback = listenerCallback;
        context = listenerContext;
    }
    // Outside the lock: a listener may well ask for the exchanges.
    if (callback != nullptr) callback(done, context);
}

void Simulator::State::Serve() {
    while (!stop) {
        ReapFinished();
        if (!PlatformSocketWaitReadable(listener, kWaitSliceMs)) continue;
        const SocketHandle socket = PlatformSocketAccept(listener);
        if (socket == kInvalidSocket) continue;
        workers.push_back(std::make_unique<Worker>());
        Worker* worker = workers.back().get();
        // Counted before the thread runs: its whole exchange may be over before this thread
        // gets to run again.
        unjoined = workers.size();
        worker->thread = std::thread([this, socket, worker] {
            ServeOne(socket);
            worker->done = true;
        });
    }
    for (auto& worker : workers) worker->thread.join();
    workers.clear();
    unjoined = workers.size();
}

// On the connection's own thread: a handshake that never ends holds nobody else.
void Simulator::State::ServeOne(SocketHandle socket) {
    const std::unique_ptr<Channel> channel =
        tls != nullptr ? tls->Accept(socket, kHandshakeMs, stop) : PlainChannel(socket);
    if (channel != nullptr) ServeConnection(*channel, mode, this, stop);
}

void Simulator::State::ReapFinished() {
    for (auto it = workers.begin(); it != workers.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            it = workers.erase(it);
            unjoined = workers.size();
        } else {
            ++it;
        }
    }
}

Simulator::Simulator(int mode) : state_(std::make_unique<State>(mode)) {}

Simulator::~Simulator() {
    Stop();
}

bool Simulator::Start(uint16_t port, const char* address) {
    if (state_->listener != kInvalidSocket) return false;
    if (PlatformSocketsStartup() != 0) return false;
    state_->listener =
        PlatformTcpListen(address != nullptr ? address : "127.0.0.1", port, &state_->port);
    if (state_->listener == kInvalidSocket) return false;
    state_->stop = false;
    state_->server = std::thread([this] { state_->Serve(); });
    return true;
}

bool Simulator::UseTls(const std::string& certFile, const std::string& keyFile,
                       std::string* error) {
    return UseTls(certFile, keyFile, TlsSettings{}, error);
}

bool Simulator::UseTls(const std::string& certFile, const std::string& keyFile,
                       const TlsSettings& settings, std::string* error) {
    std::string why;
    if (state_->listener != kInvalidSocket) {
        why = "TLS must be chosen before the simulator starts";
    } else if (auto tls = LoadTlsServer(certFile, keyFile, settings, &why)) {
        state_->tls = std::move(tls);
        return true;
    }
    if (error != nullptr) *error = why;
    return false;
}

void Simulator::Stop() {
    if (state_->listener == kInvalidSocket) return;
    state_->stop = true;
    state_->server.join();
    PlatformSocketClose(state_->listener);
    state_->listener = kInvalidSocket;
}

bool Simulator::WaitUntilIdle(unsigned timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (state_->unjoined != 0) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

uint16_t Simulator::Port() const {
    return state_->port;
}

void Simulator::QueueFault(const Fault& fault) {
    std::lock_guard<SpinLock> lock(state_->mutex);
    state_->faults.push_back(fault);
}

std::vector<Exchange> Simulator::Exchanges() const {
    std::lock_guard<SpinLock> lock(state_->mutex);
    return state_->exchanges;
}

void Simulator::ClearExchanges() {
    std::lock_guard<SpinLock> lock(state_->mutex);
    state_->exchanges.clear();
    state_->exchangeIds.clear();
}

void Simulator::ResetBank() {
    std::lock_guard<SpinLock> lock(state_->mutex);
    state_->bank.Reset();
}

void Simulator::SetExchangeListener(void (*listener)(const Exchange&, void* context),
                                    void* context) {
    std::lock_guard<SpinLock> lock(state_->mutex);
    state_->listenerCallback = listener;
    state_->listenerContext = context;
}

void Simulator::SetArrivalListener(void (*listener)(const Exchange&, void* context),
                                   void* context) {
    std::lock_guard<SpinLock> lock(state_->mutex);
    state_->arrivalCallback = listener;
    state_->arrivalContext = context;
}

}  // namespace gateway_sim
