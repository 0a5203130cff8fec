// The command line of mis-host.
#pragma once

#include <string>
#include <vector>

enum class HostAction { kRun, kHelp, kVersion };

struct HostOptions {
    HostAction action = HostAction::kRun;
    std::string library;                // empty: the library's own file name
    std::vector<std::string> requests;  // none: read them from standard input
    std::vector<size_t> requestWords;   // the index of each request among the words
};

// Words that begin with "--" are options, all of them before the first request; every other
// word is a request, and after a lone "--" every word is, so that a request may begin with
// "-". False with what is wrong in *error ("unknown option --foo", "--lib needs a value",
// "option --version after a request: options come first").
bool ReadHostOptions(const std::vector<std::string>& words, HostOptions* options,
                     std::string* error);
