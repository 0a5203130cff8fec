// mis-host: the host in a box. Loads the library by path, calls Abmcs once per request and
// shows what a host would get back: the return value, the raw response and its fields.
//
//   mis-host [--lib PATH] [--] REQUEST...
//   mis-host [--lib PATH] < requests.txt      (one request a line)
//   mis-host --version | --help
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "abmcs.h"
#include "gateway_sim/utf8_to_gbk.h"
#include "host_options.h"
#include "host_system.h"
#include "platform/libraries.h"
#include "platform/text_encoding.h"
#include "tavin_version.h"

namespace {

std::string Utf8(const std::string& gbk) {
    std::vector<char> out(gbk.size() * 3 + 16);
    PlatformGbkToUtf8(gbk.c_str(), out.data(), out.size());
    return out.data();
}

std::vector<std::string> Fields(const std::string& response) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t bar = response.find('|'); bar != std::string::npos;
         bar = response.find('|', start)) {
        fields.push_back(response.substr(start, bar - start));
        start = bar + 1;
    }
    return fields;
}

// The response layout follows from its number of fields: 11 basic, 13 with the channel in
// front, each with five more at the end when those are switched on.
std::vector<const char*> Labels(size_t count) {
    std::vector<const char*> labels;
    const bool withChannel = count == 13 || count == 18;
    if (withChannel) labels.push_back("channel");
    for (const char* label : {"response code", "(fixed)", "payment code", "amount (cents)",
                              withChannel ? "order number" : "reference", "(fixed)", "date", "time",
                              "message", "merchant", "terminal"}) {
        labels.push_back(label);
    }
    if (withChannel) labels.push_back("reference");
    if (count == 16 || count == 18) {
        for (const char* label :
             {"channel", "order number", "amount (cents)", "paid (cents)", "difference (cents)"}) {
            labels.push_back(label);
        }
    }
    return labels;
}

// The response code's field: the second when the channel comes first.
bool AnsweredSuccess(const std::vector<std::string>& fields) {
    const size_t at = (fields.size() == 13 || fields.size() == 18) ? 1 : 0;
    return at < fields.size() && fields[at] == "00";
}

// Calls Abmcs once and shows what came back; true when the response code is "00".
bool Show(AbmcsProc abmcs, const std::string& request) {
    char response[ABMCS_RESPONSE_BUFFER_SIZE + 1] = {0};
    const int status = abmcs(request.c_str(), response);
    printf("request : %s\n", Utf8(request).c_str());
    printf("returned: %d\n", status);
    printf("response: %s\n", Utf8(response).c_str());
    const std::vector<std::string> fields = Fields(response);
    const std::vector<const char*> labels = Labels(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        printf("  %2zu %-20s %s\n", i + 1, i < labels.size() ? labels[i] : "",
               Utf8(fields[i]).c_str());
    }
    printf("\n");
    fflush(stdout);
    return AnsweredSuccess(fields);
}

bool NotSent(const std::string& request, const std::string& why) {
    fprintf(stderr, "mis-host: not sent, %s: %s\n", why.c_str(), request.c_str());
    return false;
}

// What was typed, as the library reads it: UTF-8 from a UTF-8 terminal becomes GBK. False
// when it holds a character that GBK has no code for, which the library could never read.
bool AsGbk(const std::string& typed, bool terminalIsUtf8, std::string* request) {
    *request = typed;
    if (!terminalIsUtf8) return true;
    if (tool_text::Utf8ToGbk(typed, request) != tool_text::Utf8ToGbkResult::kNotInGbk) return true;
    return NotSent(typed, "GBK cannot write a character of it");
}

// Sends one request; true when it was answered "00".
bool Transaction(AbmcsProc abmcs, const std::string& typed, bool terminalIsUtf8) {
    std::string request;
    return AsGbk(typed, terminalIsUtf8, &request) && Show(abmcs, request);
}

bool IsBlank(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

const char kHelp[] =
    "usage: mis-host [--lib PATH] [--] REQUEST...\n"
    "       mis-host [--lib PATH] < requests.txt   (one request a line; blank lines skipped)\n"
    "       mis-host --version | --help\n"
    "\n"
    "Loads the library, calls Abmcs once per request and shows the return value, the\n"
    "response and its fields. Words that begin with -- are options; after a lone -- every\n"
    "word is a request, even one that begins with -.\n"
    "\n"
    "  --lib PATH   the library to load (default: %s); a bare file name is taken\n"
    "               from the current folder, never from the system's search path\n"
    "\n"
    "Requests typed in UTF-8 on a UTF-8 terminal are sent as GBK; other text is sent as\n"
    "typed. Exit status: 0 when the last transaction was answered 00, 1 when it was\n"
    "answered otherwise (or none was sent), 2 when the command line is wrong or the\n"
    "library cannot be loaded.\n";

}  // namespace

int main(int argc, char** argv) {
    StartTerminalText();
    HostOptions options;
    std::string error;
    if (!ReadHostOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
        fprintf(stderr, "mis-host: %s\n(mis-host --help tells more)\n", error.c_str());
        return 2;
    }
    if (options.action == HostAction::kHelp) {
        printf(kHelp, kLibraryFileName);
        return 0;
    }
    if (options.action == HostAction::kVersion) {
        printf("mis-host %s\n", TAVIN_VERSION_TEXT);
        return 0;
    }
    const std::string library =
        LibraryPathFor(options.library.empty() ? kLibraryFileName : options.library);
    void* handle = PlatformLoadLibrary(library.c_str());
    if (handle == nullptr) {
        char reason[512] = {0};
        PlatformLibraryErrorText(library.c_str(), reason, sizeof reason);
        fprintf(stderr, "mis-host: cannot load %s: %s\n", library.c_str(), Utf8(reason).c_str());
        return 2;
    }
    auto abmcs = reinterpret_cast<AbmcsProc>(PlatformLibrarySymbol(handle, "Abmcs"));
    if (abmcs == nullptr) {
        fprintf(stderr, "mis-host: %s exports no Abmcs\n", library.c_str());
        PlatformFreeLibrary(handle);
        return 2;
    }
    bool lastAnswered = false;
    if (options.requests.empty()) {
        const bool utf8 = InputIsUtf8();
        for (std::string line; std::getline(std::cin, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!IsBlank(line)) lastAnswered = Transaction(abmcs, line, utf8);
        }
    } else {
        const bool utf8 = ArgumentsAreUtf8();
        for (size_t i = 0; i < options.requests.size(); ++i) {
            const std::string& request = options.requests[i];
            std::string why;
            lastAnswered = ArgumentIsWhole(options.requestWords[i], request, &why)
                               ? Transaction(abmcs, request, utf8)
                               : NotSent(request, why);
        }
    }
    PlatformFreeLibrary(handle);
    return lastAnswered ? 0 : 1;
}
