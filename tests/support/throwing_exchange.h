// An exchange worker that throws once the gateway's reply is in, as one whose allocation
// fails would, and what the host must hear then: the exchange ends unanswered, and the
// usual follow-ups of an unanswered payment or refund apply.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gateway_sim/gateway_sim.h"

// Makes the next exchange throw, once: a std::bad_alloc, or a value that is no
// std::exception at all. The exchanges after it run as usual.
enum class Thrown { kBadAlloc, kNoStdException };
void ThrowInNextExchange(Thrown what);
void StopThrowingInExchanges();

struct ThrowingExchangeRow {
    const char* name;
    Thrown thrown;
    const char* settings;  // extra [MISINFO] lines
    const char* request;
    std::vector<gateway_sim::Fault> faults;  // for the requests of the call, in order
    int status;
    const char* code;
    const char* message;
    std::vector<int> types;  // transaction types that reached the gateway, in order
    const char* logged;      // what the worker's handler logged of the exception
};

extern const std::vector<ThrowingExchangeRow> kThrowingExchangeRows;

// The row's mis.ini: dialog mode, its own [MISINFO] lines, the simulator on `port`.
std::string ThrowingExchangeSettings(const ThrowingExchangeRow& row, uint16_t port);

// The log line of the driver for an exchange that broke off.
extern const char kBrokeOffLine[];
