/*
 * Loads a script in three steps: the file is read whole, its lines are brought to GBK, and the
 * result is parsed into faults. The first step that fails writes the message and ends the load.
 * Conversion keeps one output line for each input line, so a line number from the parser also
 * finds the line in the text as it was read, which is the one quoted to the user.
 */
#include "gateway_sim/script_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "gateway_sim/utf8_to_gbk.h"
#include "platform/files.h"
#include "platform/text_encoding.h"

namespace gateway_sim {

namespace {
bool ReadWholeFile(const std::string& path, std::string* text, std::string* error) {
    // Asked first because on some systems fopen opens a folder for reading and only the later read
    // fails, with a less helpful reason.
    if (PlatformDirectoryExists(path.c_str())) {
        *error = path + " is a folder, not a script";
        return false;
    }
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    char block[4096];
    for (size_t got; (got = fread(block, 1, sizeof block, file)) > 0;) text->append(block, got);
    // fread gives 0 both at the end of the file and on an error; only ferror tells them apart, and
    // it has to be asked before fclose.
    const bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) *error = "cannot read " + path;
    return !failed;
}

// GBK shown as UTF-8 on the terminal, as the reason may quote a word of the script.
std::string ForTerminal(const std::string& gbk) {
    // Three UTF-8 bytes for each GBK byte and one for the closing NUL; the string is then cut to
    // the length that the conversion returns.
    std::string out(gbk.size() * 3 + 1, '\0');
    out.resize(PlatformGbkToUtf8(gbk.c_str(), &out[0], out.size()));
    return out;
}

// The message for a bad line: where it is, what is wrong, and the line as written.
std::string BadLine(const std::string& path, int number, const std::string& reason,
                    std::string line) {
    // The file is read in binary, so a line ending in CR LF still has its CR here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string shown = tool_text::IsUtf8(line) ? line : ForTerminal(line);
    return path + " line " + std::to_string(number) + ": " + reason + "\n    " + shown;
}

// Lines count from 1, as in LinesInGbk; number 0 reads nothing and gives "".
std::string LineOf(const std::string& text, int number) {
    std::istringstream lines(text);
    std::string line;
    for (int at = 1; at <= number && std::getline(lines, line); ++at) {
    }
    return line;
}

// The script with each UTF-8 line in GBK; the line numbers stay as they were.
bool LinesInGbk(const std::string& path, const std::string& text, std::string* gbk,
                std::string* error) {
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::string converted;
        // Each line is judged alone, so one script may mix UTF-8 and GBK lines. The first
        // character without a GBK form ends the whole load.
        switch (tool_text::Utf8ToGbk(line, &converted)) {
            case tool_text::Utf8ToGbkResult::kConverted: *gbk += converted; break;
            case tool_text::Utf8ToGbkResult::kNotUtf8: *gbk += line; break;
            case tool_text::Utf8ToGbkResult::kNotInGbk:
                *error = BadLine(path, number, "a character that GBK cannot write", line);
                return false;
        }
        *gbk += '\n';
    }
    return true;
}
}  // namespace

bool LoadFaultScript(const std::string& path, std::vector<Fault>* faults, std::string* error) {
    std::string text;
    std::string gbk;
    if (!ReadWholeFile(path, &text, error) || !LinesInGbk(path, text, &gbk, error)) return false;
    int badLine = 0;
    std::string reason;
    // The parser sees GBK, so its reason needs ForTerminal, while the quoted line is taken from
    // the text before conversion.
    if (!ParseFaultScript(gbk, faults, &badLine, &reason)) {
        *error = BadLine(path, badLine, ForTerminal(reason), LineOf(text, badLine));
        return false;
    }
    return true;
}

}  // namespace gateway_sim
