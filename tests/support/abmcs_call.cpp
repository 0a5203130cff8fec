/*
 * Runs one request through Abmcs and checks how much of the buffer it wrote.
 */
#include "support/abmcs_call.h"

#include <gtest/gtest.h>

#include <cstring>

#include "abmcs.h"
#include "support/test_folder.h"

AbmcsAnswer CallAbmcs(const std::string& request) {
    char out[ABMCS_RESPONSE_BUFFER_SIZE + 32];
    memset(out, '#', sizeof out);
    AbmcsAnswer answer;
    answer.status = Abmcs(request.c_str(), out);
    const size_t length = strnlen(out, sizeof out);
    EXPECT_LE(length, static_cast<size_t>(ABMCS_RESPONSE_MAX)) << request;
    // The byte at length is the terminator, so the guard check starts one after it.
    for (size_t i = length + 1; i < sizeof out; ++i) EXPECT_EQ(out[i], '#') << i;
    // Without a terminator strnlen returns the whole size.
    answer.response.assign(out, length < sizeof out ? length : sizeof out - 1);
    answer.fields = SplitFields(answer.response);
    return answer;
}
