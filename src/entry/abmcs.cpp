// The library's one export. Nothing may leave it but the status: a failure inside the
// driver still answers the host with a well-formed "FN" response.
#include "abmcs.h"

#include <cstring>
#include <exception>

#include "core/host_strings.h"
#include "core/log.h"
#include "core/result_codes.h"
#include "core/revline_history.h"
#include "core/trans_record.h"
#include "entry/call_guard.h"
#include "entry/driver.h"

// The host sizes its buffer by the public header, the library writes by its own limit: the
// two are one number.
static_assert(kResponseMaxChars == ABMCS_RESPONSE_MAX, "the longest response is abmcs.h's");

extern "C" int ABMCS_CALL Abmcs(const char* request, char* response) {
    if (response == nullptr) return -1;
    const CallTurn turn;
    if (!turn.Taken()) return AnswerCallRefused(response);
    try {
        return RunTransaction(request != nullptr ? request : "", response);
    } catch (const std::exception& error) {
        WRITE_LOG("Abmcs failed: %s", error.what());
    } catch (...) {
        WRITE_LOG("Abmcs failed");
    }
    try {
        PackTransOut(response, &TransQr, kResultSystemError);
        WriteHistoryLineOfType(&TransQr);
    } catch (...) {
        memcpy(response, "FN|", sizeof "FN|");
    }
    return -1;
}
