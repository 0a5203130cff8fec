// Fuzz target of the log's lines, hex dumps and payment-code masking. The input's parts (cut
// at NUL): the payment code (18 digits, each byte taken modulo 10, then three bytes whose
// bits put a blank in front of digits 1 to 17, as a host may send it); the message, in which
// byte 1 stands for the code as sent, 2 for its digits, 3 n and 4 n for its first or last
// n % 19 digits; the caller's source file name; its line number. Must hold: every line is
// the head and the message, nothing past it; a message shows the code in none of its forms,
// differs from the text only by stars, and those only inside an occurrence of a form, never
// on its first or last four characters; a hex dump is exactly two lower-case digits and a
// blank per byte; once the code is unregistered, the text goes out as it is.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/log.h"
#include "fuzz/fuzz_support.h"
#include "support/memory_folder.h"

namespace {

constexpr size_t kDigits = 18;
constexpr size_t kShown = 4;

struct Code {
    std::string digits;
    std::string sent;  // with the host's blanks
};

Code CodeFrom(const std::string& bytes) {
    Code code;
    unsigned long blanks = 0;
    for (size_t i = 0; i < 3; ++i) {
        const size_t at = kDigits + i;
        blanks |= static_cast<unsigned long>(
                      at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0)
                  << (8 * i);
    }
    for (size_t i = 0; i < kDigits; ++i) {
        const unsigned char byte = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
        const char digit = static_cast<char>('0' + byte % 10);
        if (i > 0 && (blanks >> i & 1) != 0) code.sent += ' ';
        code.sent += digit;
        code.digits += digit;
    }
    return code;
}

std::string Expand(const std::string& message, const Code& code) {
    std::string text;
    for (size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c == 1) {
            text += code.sent;
        } else if (c == 2) {
            text += code.digits;
        } else if ((c == 3 || c == 4) && i + 1 < message.size()) {
            const size_t n = static_cast<unsigned char>(message[++i]) % (kDigits + 1);
            text += c == 3 ? code.digits.substr(0, n) : code.digits.substr(kDigits - n);
        } else {
            text += c;
        }
    }
    return text;
}

// The name part of __FILE__: behind the last separator of either kind.
std::string SourceName(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Reads one line from `log` at `at`: "[HH:MM:SS] [name-line]" (name padded to 18, line
// right-aligned in 4), `length` bytes of message and the line end. Returns the message.
std::string TakeLine(const std::string& log, size_t* at, const std::string& source, int line,
                     size_t length) {
    char head[64];
    snprintf(head, sizeof head, "-%4d]", line);
    std::string name = SourceName(source);
    if (name.size() < 18) name.resize(18, ' ');
    const std::string expected = "] [" + name + head;
    const size_t p = *at;
    FUZZ_REQUIRE(log.size() >= p + 9 + expected.size() + length + 1);
    const std::string clock = log.substr(p, 10);
    FUZZ_REQUIRE(clock[0] == '[' && clock[3] == ':' && clock[6] == ':' && clock[9] == ']');
    for (const size_t digit : {1, 2, 4, 5, 7, 8})
        FUZZ_REQUIRE(clock[digit] >= '0' && clock[digit] <= '9');
    FUZZ_REQUIRE(log.compare(p + 9, expected.size(), expected) == 0);
    const size_t message = p + 9 + expected.size();
    FUZZ_REQUIRE(log[message + length] == '\n');
    *at = message + length + 1;
    return log.substr(message, length);
}

void CheckMasked(const std::string& text, const std::string& message, const Code& code) {
    FUZZ_REQUIRE(message.size() == text.size());
    std::vector<bool> hideable(text.size(), false);
    for (const std::string& form : {code.sent, code.digits}) {
        FUZZ_REQUIRE(message.find(form) == std::string::npos);
        for (size_t i = text.find(form); i != std::string::npos; i = text.find(form, i + 1)) {
            for (size_t k = i + kShown; k + kShown < i + form.size(); ++k) hideable[k] = true;
        }
    }
    for (size_t k = 0; k < text.size(); ++k) {
        FUZZ_REQUIRE(message[k] == text[k] || (message[k] == '*' && hideable[k]));
    }
}

std::string Hex(const std::string& bytes) {
    std::string hex;
    for (const char c : bytes) {
        char pair[4];
        snprintf(pair, sizeof pair, "%02x ", static_cast<unsigned char>(c));
        hex += pair;
    }
    return hex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFolder folder;
    const std::vector<std::string> parts = SplitAtNul(data, size);
    const Code code = CodeFrom(parts[0]);
    const std::string text = Expand(parts.size() > 1 ? parts[1] : "", code);
    const std::string source = parts.size() > 2 ? parts[2] : "fuzz.cpp";
    const int line = parts.size() > 3 ? LeadingInt(parts[3]) : 1;
    const int count = static_cast<int>(text.size());

    folder.TakeFilesBelow("log");
    SetLogSecret(code.sent.c_str());
    FUZZ_REQUIRE(WriteLog(source.c_str(), line, "%s", text.c_str()) == 0);
    FUZZ_REQUIRE(WriteLogHex(source.c_str(), line, text.data(), count) == 0);
    SetLogSecret("");
    FUZZ_REQUIRE(WriteLog(source.c_str(), line, "%s", text.c_str()) == 0);

    const std::string log = folder.TakeFilesBelow("log");
    size_t at = 0;
    CheckMasked(text, TakeLine(log, &at, source, line, text.size()), code);
    // A hex dump of nothing writes no line at all.
    if (count > 0) {
        FUZZ_REQUIRE(TakeLine(log, &at, source, line, 3 * text.size()) == Hex(text));
    }
    FUZZ_REQUIRE(TakeLine(log, &at, source, line, text.size()) == text);
    FUZZ_REQUIRE(at == log.size());
    return 0;
}
