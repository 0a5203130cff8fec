#include "gateway_sim/sim_options.h"

#include <cstdlib>

namespace gateway_sim {

namespace {
// Digits only, as strtol itself would also take "+80" or " 80". The limit on length keeps the
// number within a long.
bool IsDecimal(const std::string& text, size_t most) {
    return !text.empty() && text.size() <= most &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// Reads the value of one option; false with the reason.
bool ReadValue(const std::string& name, const std::string& value, Options* options,
               std::string* error) {
    if (name == "--port") {
        if (IsDecimal(value, 5) && strtol(value.c_str(), nullptr, 10) <= 65535) {
            options->port = strtol(value.c_str(), nullptr, 10);
            return true;
        }
        *error = "--port needs a number from 0 to 65535, not '" + value + "'";
    } else if (name == "--mode") {
        if (value == "0" || value == "1") {
            options->mode = value[0] - '0';
            return true;
        }
        *error = "--mode needs 0 (six digits of length) or 1 (two bytes), not '" + value + "'";
    } else if (name == "--address") {
        if (IsDottedIpv4(value)) {
            options->address = value;
            return true;
        }
        *error = "--address needs a dotted IPv4 address such as 127.0.0.1, not '" + value + "'";
    } else if (name == "--tls-client-ca") {
        options->tlsClientCa = value;
        return true;
    } else if (name == "--tls-max-version") {
        if (value == "1.2" || value == "1.3") {
            options->tlsMaxVersion = value == "1.2" ? 12 : 0;
            return true;
        }
        *error = "--tls-max-version needs 1.2 or 1.3, not '" + value + "'";
    } else {
        options->script = value;
        return true;
    }
    return false;
}
}  // namespace

bool IsDottedIpv4(const std::string& text) {
    size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        const size_t dot = text.find('.', start);
        // The first three parts must be followed by a dot and the fourth must not: "1.2.3" fails
        // at its third part, "1.2.3.4.5" at its fourth.
        if ((part < 3) != (dot != std::string::npos)) return false;
        const std::string number = text.substr(start, dot == std::string::npos ? dot : dot - start);
        if (!IsDecimal(number, 3) || (number.size() > 1 && number[0] == '0') ||
            strtol(number.c_str(), nullptr, 10) > 255) {
            return false;
        }
        // After the fourth part dot is npos and this wraps to 0, which does not matter as the loop
        // ends there.
        start = dot + 1;
    }
    return true;
}

bool ReadOptions(const std::vector<std::string>& words, Options* options, std::string* error) {
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--help") {
            options->help = true;
            return true;
        }
        if (word == "--tls") {
            if (i + 2 >= words.size() || words[i + 1].compare(0, 2, "--") == 0 ||
                words[i + 2].compare(0, 2, "--") == 0) {
                *error = "--tls needs a certificate file and a key file";
                return false;
            }
            options->tlsCert = words[++i];
            options->tlsKey = words[++i];
            continue;
        }
        if (word == "--tls-renegotiate") {
            options->tlsRenegotiate = true;
            continue;
        }
        if (word != "--port" && word != "--mode" && word != "--script" && word != "--address" &&
            word != "--tls-client-ca" && word != "--tls-max-version") {
            *error = word.compare(0, 1, "-") == 0 ? "unknown option " + word
                                                  : "unexpected argument '" + word + "'";
            return false;
        }
        // An option in the place of the value means the value was forgotten.
        if (i + 1 >= words.size() || words[i + 1].compare(0, 2, "--") == 0) {
            *error = word + " needs a value";
            return false;
        }
        if (!ReadValue(word, words[++i], options, error)) return false;
    }
    if (options->port < 0) {
        *error = "--port is missing (0 takes a free port)";
        return false;
    }
    if (options->mode < 0) {
        *error = "--mode is missing (0 or 1)";
        return false;
    }
    if (options->tlsCert.empty() &&
        (!options->tlsClientCa.empty() || options->tlsRenegotiate || options->tlsMaxVersion != 0)) {
        *error = "--tls-client-ca, --tls-max-version and --tls-renegotiate need --tls";
        return false;
    }
    return true;
}

}  // namespace gateway_sim
