// The library's one export. Nothing may leave it but the status: a failure inside the
// driver still answers the host with a well-formed "FN" response.
#include "abmcs.h"

#include <cstring>
#include <exception>
#include <memory>

#include "core/host_strings.h"
#include "core/log.h"
#include "core/result_codes.h"
#include "core/revline_history.h"
#include "core/trans_record.h"
#include "entry/call_context.h"
#include "entry/call_guard.h"
#include "entry/driver.h"
#include "platform/seams.h"

// The host sizes its buffer by the public header, the library writes by its own limit: the
// two are one number.
static_assert(kResponseMaxChars == ABMCS_RESPONSE_MAX, "the longest response is abmcs.h's");

namespace {

// The transaction, and whatever it throws answered as a system error.
int RunGuarded(CallContext& call, const char* request, char* response) {
    try {
        return RunTransaction(call, request, response);
    } catch (const std::exception& error) {
        WRITE_LOG("Abmcs failed: %s", error.what());
    } catch (...) {
        WRITE_LOG("Abmcs failed");
    }
    try {
        PackTransOut(response, &call.TransQr, kResultSystemError, call.settings);
        WriteHistoryLineOfType(&call.TransQr, call.folder);
    } catch (...) {
        memcpy(response, "FN|", sizeof "FN|");
    }
    return -1;
}

}  // namespace

extern "C" int ABMCS_CALL Abmcs(const char* request, char* response) {
    if (response == nullptr) return -1;
    const CallTurn turn;
    if (!turn.Taken()) return AnswerCallRefused(response);
    // Some 26 KB: from the heap, as a host's thread may have little stack to spare.
    std::unique_ptr<CallContext> owned;
    try {
        owned.reset(new CallContext());
    } catch (...) {
        memcpy(response, "FN|", sizeof "FN|");
        return -1;
    }
    CallContext& call = *owned;
    const int status = RunGuarded(call, request != nullptr ? request : "", response);
    const PlatformSeams* seams = ActiveSeams();
    if (seams != nullptr && seams->callEnded != nullptr) {
        seams->callEnded(&call.TransQr, sizeof call.TransQr);
    }
    return status;
}
