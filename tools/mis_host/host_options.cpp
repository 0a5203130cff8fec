#include "host_options.h"

bool ReadHostOptions(const std::vector<std::string>& words, HostOptions* options,
                     std::string* error) {
    bool optionsEnded = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (optionsEnded || word.compare(0, 2, "--") != 0) {
            options->requests.push_back(word);
            options->requestWords.push_back(i);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (!options->requests.empty()) {
            // Requests run in order: an option behind one would take effect too late.
            *error = "option " + word + " after a request: options come first";
            return false;
        } else if (word == "--help") {
            options->action = HostAction::kHelp;
            return true;
        } else if (word == "--version") {
            options->action = HostAction::kVersion;
            return true;
        } else if (word == "--lib") {
            // An option in the place of the path means the path was forgotten.
            if (i + 1 >= words.size() || words[i + 1].empty() ||
                words[i + 1].compare(0, 2, "--") == 0) {
                *error = "--lib needs a value";
                return false;
            }
            options->library = words[++i];
        } else {
            *error = "unknown option " + word;
            return false;
        }
    }
    return true;
}
