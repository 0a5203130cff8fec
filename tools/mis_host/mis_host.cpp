// mis-host: the host in a box. Loads the library by path, calls Abmcs once per request and
// shows what a host would get back: the return value, the raw response and its fields.
//
//   mis-host [--lib PATH] REQUEST...
//   mis-host [--lib PATH] < requests.txt      (one request a line)
//   mis-host --version
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "abmcs.h"
#include "platform/platform.h"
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

void Show(AbmcsProc abmcs, const std::string& request) {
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
}

}  // namespace

int main(int argc, char** argv) {
    std::string library = kLibraryFileName;
    std::vector<std::string> requests;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--lib") == 0 && i + 1 < argc) {
            library = argv[++i];
        } else if (strcmp(argv[i], "--help") == 0) {
            printf(
                "usage: mis-host [--lib PATH] REQUEST...   (or requests on standard input)\n"
                "       mis-host --version\n");
            return 0;
        } else if (strcmp(argv[i], "--version") == 0) {
            printf("mis-host %s\n", TAVIN_VERSION_TEXT);
            return 0;
        } else {
            requests.push_back(argv[i]);
        }
    }
    void* handle = PlatformLoadLibrary(library.c_str());
    if (handle == nullptr) {
        fprintf(stderr, "mis-host: cannot load %s\n", library.c_str());
        return 2;
    }
    auto abmcs = reinterpret_cast<AbmcsProc>(PlatformLibrarySymbol(handle, "Abmcs"));
    if (abmcs == nullptr) {
        fprintf(stderr, "mis-host: %s exports no Abmcs\n", library.c_str());
        PlatformFreeLibrary(handle);
        return 2;
    }
    if (requests.empty()) {
        for (std::string line; std::getline(std::cin, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) Show(abmcs, line);
        }
    } else {
        for (const std::string& request : requests) Show(abmcs, request);
    }
    PlatformFreeLibrary(handle);
    return 0;
}
