// Fuzz target of the whole Abmcs call: the input, up to its first NUL, is the host's request.
// The library folder is in memory, so that no call touches the disk; its mis.ini points at
// a loopback port where nobody listens, in silent mode with a short time-out. The target is
// built twice: abmcs_request answers in the basic response layout, abmcs_request_layouts
// with both extra layouts (channel first, five trailing fields). One layout a binary keeps
// its settings unchanged from input to input, as a till's are, so that a call reads them
// as the library reads unchanged files: by their stamp, without parsing them again.
// Must hold for any request: the status is one that Abmcs returns, the response fits the
// host's buffer and leaves the rest of it untouched, has exactly its layout's number of
// fields and no control byte, and no line of the log shows the payment code in the clear.
#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "abmcs.h"
#include "core/gbk_text.h"
#include "core/trans_record.h"
#include "fuzz/fuzz_support.h"
#include "platform/test_hooks.h"
#include "support/memory_folder.h"
#include "support/test_folder.h"
#include "support/test_call.h"

namespace {

struct Layout {
    const char* misInfo;  // behind the common keys of each section
    const char* waInfo;
    size_t fields;
};

#ifndef TAVIN_FUZZ_EXTRA_LAYOUTS
const Layout kLayout = {"KORVEL=0\n", "PACKOUTFLAG=0\n", 11};
#else
const Layout kLayout = {"KORVEL=1\nCOUNTER_FLAG=1\n", "PACKOUTFLAG=1\n", 13 + 5};
#endif

// The library's folder, in memory: each call starts from one that holds only the layout's
// mis.ini, so that no call sees what an earlier one left and none touches the disk. The
// file is the same from call to call, dated an hour back.
class LibraryFolder {
public:
    LibraryFolder() {
        RecordedMessageBoxes::Install();
        KeepCallRecords();
        // No cashier: a payment without its code, or a refund without its reference, is
        // cancelled at the prompt.
        PlatformSetTerminalPathForTest("/nonexistent/tty");
        const std::string port = std::to_string(ClosedLoopbackPort());
        // Each section once: only the first section of a name is read.
        folder_.Write("mis.ini", std::string("[MISINFO]\nMIS_SERVER_IP=127.0.0.1\n"
                                             "TIME_OUT=1\nSILENCERUN=1\n") +
                                     kLayout.misInfo + "[WAINFO]\nMISMODE=0\n" +
                                     "QRSERVERPORT=" + port + "\n" + kLayout.waInfo);
        constexpr unsigned kAnHour = 3600;
        folder_.DateBack("mis.ini", kAnHour);
    }
    MemoryFolder& Use() {
        folder_.Clear("mis.ini");
        RecordedMessageBoxes::Clear();
        return folder_;
    }

private:
    MemoryFolder folder_;
};

bool IsAbmcsStatus(int status) {
    return status == 0 || status == -1 || status == -10 || status == -16 || status == -20;
}

// Fields of a '|'-terminated response as a GBK reader splits them: a bar that is the
// second byte of a double-byte character ends no field.
size_t GbkFieldCount(const std::string& response) {
    size_t fields = 0;
    for (size_t p = 0; p < response.size();) {
        const unsigned char byte = static_cast<unsigned char>(response[p]);
        if (byte >= 0x81 && byte <= 0xFE && p + 1 < response.size()) {
            p += 2;
            continue;
        }
        if (byte == '|') ++fields;
        ++p;
    }
    return fields;
}

void CheckResponse(const char* out, size_t bufferSize, size_t fields) {
    const size_t length = strnlen(out, bufferSize);
    FUZZ_REQUIRE(length <= ABMCS_RESPONSE_MAX);
    for (size_t i = length + 1; i < bufferSize; ++i) FUZZ_REQUIRE(out[i] == '#');
    const std::string response(out, length);
    FUZZ_REQUIRE(!response.empty() && response.back() == '|');
    FUZZ_REQUIRE(std::none_of(response.begin(), response.end(),
                              [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
    FUZZ_REQUIRE(static_cast<size_t>(std::count(response.begin(), response.end(), '|')) == fields);
    FUZZ_REQUIRE(GbkFieldCount(response) == fields);
}

std::string WithoutBlanks(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// The code as a JSON string's content, by the printer that writes the gateway request.
std::string JsonForm(const std::string& code) {
    cJSON* item = cJSON_CreateString(code.c_str());
    char* printed = cJSON_PrintUnformatted(item);
    std::string form = printed != nullptr ? printed : "\"\"";
    cJSON_free(printed);
    cJSON_Delete(item);
    return form.substr(1, form.size() - 2);
}

// Every form in which the payment code reaches the log: as given, without its blanks (the
// gateway request drops them), escaped in the request's JSON, and as a response field.
std::vector<std::string> CodeForms(const std::string& code) {
    char field[256];
    CopyFieldText(field, sizeof field, code.c_str(), true);
    std::vector<std::string> forms = {code, WithoutBlanks(code), JsonForm(code),
                                      JsonForm(WithoutBlanks(code)), field};
    // A form of fewer than eight characters is no payment code either: the log keeps it.
    forms.erase(std::remove_if(forms.begin(), forms.end(),
                               [](const std::string& form) { return form.size() < 8; }),
                forms.end());
    return forms;
}

// The message part of every log line, from the request's line on: the lines before it
// (banner, settings) are written before the request names a payment code.
std::vector<std::string> MessagesFromRequestLine(const std::string& log) {
    std::vector<std::string> messages;
    bool fromRequest = false;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        start = end + 1;
        // "[HH:MM:SS] [source-line]" and then the message.
        const size_t head =
            line.size() > 12 && line[0] == '[' ? line.find(']', 12) : std::string::npos;
        const std::string message = head == std::string::npos ? line : line.substr(head + 1);
        fromRequest = fromRequest || message.compare(0, 3, "-->") == 0;
        if (fromRequest) messages.push_back(message);
    }
    return messages;
}

void CheckLogMasksTheCode(const std::string& log) {
    const std::string code = LastCallRecord().AuthCode;
    // Fewer than eight characters are no payment code; a code cut to the record's field is
    // not all the host sent; stars in a code survive any masking.
    if (code.size() < 8 || code.size() >= sizeof LastCallRecord().AuthCode - 2 ||
        code.find('*') != std::string::npos) {
        return;
    }
    const std::vector<std::string> forms = CodeForms(code);
    if (forms.empty()) return;
    const std::vector<std::string> messages = MessagesFromRequestLine(log);
    FUZZ_REQUIRE(!messages.empty());
    for (const std::string& message : messages) {
        for (const std::string& form : forms) FUZZ_REQUIRE(message.find(form) == std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static LibraryFolder library;
    const std::string text = TextUpToNul(data, size);
    // In a block of its own size, so a read past the terminator is caught.
    const std::unique_ptr<char[]> request(new char[text.size() + 1]);
    memcpy(request.get(), text.c_str(), text.size() + 1);

    MemoryFolder& folder = library.Use();
    char out[ABMCS_RESPONSE_BUFFER_SIZE + 32];
    memset(out, '#', sizeof out);
    const int status = Abmcs(request.get(), out);
    FUZZ_REQUIRE(IsAbmcsStatus(status));
    CheckResponse(out, sizeof out, kLayout.fields);
    CheckLogMasksTheCode(folder.TakeFilesBelow("log"));
    // The library never makes the marker; a call that did would refuse every later one.
    FUZZ_REQUIRE(!folder.Exists("REVLINE"));
    return 0;
}
