// The code-scan and order-number dialogs as prompts on the controlling terminal: the same
// texts, limits and checks as the windows. A failed check is shown under the entry and the
// prompt comes back empty: the window keeps the refused entry selected, so that the next
// scan replaces it, and a terminal line has no selection to do the same with.
#include <cstdio>
#include <memory>
#include <string>

#include "core/log.h"
#include "core/trans_record.h"
#include "platform/terminal.h"
#include "platform/text_encoding.h"
#include "ui/input_dialogs.h"
#include "ui/input_rules.h"

namespace {

// Keys that send escape sequences (arrows, function keys) send them in one piece, so an Esc
// followed by a tenth of a second of quiet is the Esc key itself. Longer would make Esc feel
// slow; much shorter would split sequences that come over a slow line.
constexpr int kSequenceGapMs = 100;

constexpr int kEsc = 0x1B;
constexpr int kCtrlC = 0x03;
constexpr int kDelete = 0x7F;

struct TerminalCloser {
    void operator()(Terminal* terminal) const { PlatformTerminalClose(terminal); }
};
using TerminalPtr = std::unique_ptr<Terminal, TerminalCloser>;

enum class KeyKind { kDigit, kEnter, kBackspace, kRefused, kIgnored, kEscape, kInterrupt, kEnd };

struct Key {
    KeyKind kind;
    char digit;
};

// Turns the terminal's bytes into the keys the dialogs know.
class KeyReader {
public:
    explicit KeyReader(Terminal* terminal) : terminal_(terminal) {}

    Key Next() {
        for (;;) {
            const int byte = PlatformTerminalReadByte(terminal_, -1);
            const bool afterCarriageReturn = afterCarriageReturn_;
            afterCarriageReturn_ = byte == '\r';
            // A scanner ends its code with CR, LF or CR LF; each is one Enter.
            if (byte == '\n' && afterCarriageReturn) continue;
            return Classify(byte);
        }
    }

private:
    Key Classify(int byte) {
        if (byte == kTerminalEnd) return {KeyKind::kEnd, 0};
        if (byte >= '0' && byte <= '9') return {KeyKind::kDigit, static_cast<char>(byte)};
        if (byte == '\r' || byte == '\n') return {KeyKind::kEnter, 0};
        if (byte == kDelete || byte == '\b') return {KeyKind::kBackspace, 0};
        if (byte == kCtrlC) return {KeyKind::kInterrupt, 0};
        if (byte == kEsc) return AfterEscape();
        // Printable text other than digits is what the number field refuses; other control
        // bytes do nothing in it either.
        return {byte >= 0x20 ? KeyKind::kRefused : KeyKind::kIgnored, 0};
    }

    // Esc alone, or the start of a key's sequence, which is read to its end and ignored:
    // CSI (Esc [ parameters final byte), SS3 (Esc O and one byte), or Alt with a key.
    Key AfterEscape() {
        const int next = PlatformTerminalReadByte(terminal_, kSequenceGapMs);
        if (next == kTerminalTimedOut || next == kEsc) return {KeyKind::kEscape, 0};
        if (next == kTerminalEnd) return {KeyKind::kEnd, 0};
        if (next == 'O') return Skip(PlatformTerminalReadByte(terminal_, kSequenceGapMs));
        if (next != '[') return {KeyKind::kIgnored, 0};
        for (;;) {
            const int byte = PlatformTerminalReadByte(terminal_, kSequenceGapMs);
            // Parameter and intermediate bytes lie in 0x20-0x3F; anything else ends it.
            if (byte < 0x20 || byte > 0x3F) return Skip(byte);
        }
    }

    static Key Skip(int lastByte) {
        return {lastByte == kTerminalEnd ? KeyKind::kEnd : KeyKind::kIgnored, 0};
    }

    Terminal* terminal_;
    bool afterCarriageReturn_ = false;
};

struct InputPrompt {
    const char* what;  // for the log
    const char* text;
    size_t maxChars;
    const char* (*check)(const char* entry);
};

// The prompts in the terminal's character set, as the message boxes.
void WriteGbk(Terminal* terminal, const std::string& gbk) {
    char shown[512];
    const size_t length = PlatformGbkToTerminalText(gbk.c_str(), shown, sizeof shown);
    PlatformTerminalWrite(terminal, shown, length);
}

void WriteAscii(Terminal* terminal, const char* text, size_t length) {
    PlatformTerminalWrite(terminal, text, length);
}

void ShowPrompt(Terminal* terminal, const InputPrompt& prompt, const std::string& entry) {
    WriteGbk(terminal, std::string(prompt.text) + " " + entry);
}

// The message box of the dialog: caption and text on a line of their own, with the bell
// for its exclamation sound.
void ShowCheckMessage(Terminal* terminal, const char* message) {
    WriteAscii(terminal, "\r\n\a", 3);
    WriteGbk(terminal, std::string(kInputErrorCaption) + "：" + message + "\r\n");
}

const char* CancelReason(KeyKind kind) {
    switch (kind) {
        case KeyKind::kEscape: return "Esc";
        case KeyKind::kInterrupt: return "Ctrl-C";
        default: return "end of input";
    }
}

// Reads keys until an entry passes the check (true, the entry in `entry`) or the cashier
// cancels (false, the reason in `reason`).
bool ReadEntry(Terminal* terminal, const InputPrompt& prompt, std::string* entry,
               const char** reason) {
    KeyReader keys(terminal);
    for (;;) {
        const Key key = keys.Next();
        switch (key.kind) {
            case KeyKind::kDigit:
                if (entry->size() >= prompt.maxChars) {
                    WriteAscii(terminal, "\a", 1);
                    break;
                }
                entry->push_back(key.digit);
                WriteAscii(terminal, &key.digit, 1);
                break;
            case KeyKind::kBackspace:
                if (entry->empty()) break;
                entry->pop_back();
                WriteAscii(terminal, "\b \b", 3);
                break;
            case KeyKind::kEnter:
                if (const char* message = prompt.check(entry->c_str())) {
                    ShowCheckMessage(terminal, message);
                    // A scanner types without looking; appended to the refused entry, every
                    // later scan would be refused as well.
                    entry->clear();
                    ShowPrompt(terminal, prompt, *entry);
                    break;
                }
                return true;
            case KeyKind::kRefused: WriteAscii(terminal, "\a", 1); break;
            case KeyKind::kIgnored: break;
            default: *reason = CancelReason(key.kind); return false;
        }
    }
}

int RunPrompt(const InputPrompt& prompt, char* out, size_t size) {
    if (size > 0) out[0] = '\0';
    char why[192] = "";
    const TerminalPtr terminal(PlatformTerminalOpen(why, sizeof why));
    if (terminal == nullptr) {
        WRITE_LOG("%s cannot be asked, no terminal [%s], treated as cancelled", prompt.what, why);
        return kDialogCancel;
    }
    std::string entry;
    const char* reason = "";
    ShowPrompt(terminal.get(), prompt, entry);
    const bool entered = ReadEntry(terminal.get(), prompt, &entry, &reason);
    WriteAscii(terminal.get(), "\r\n", 2);
    if (!entered) {
        WRITE_LOG("%s cancelled on the terminal [%s]", prompt.what, reason);
        return kDialogCancel;
    }
    if (size > 0) snprintf(out, size, "%s", entry.c_str());
    return kDialogOk;
}

}  // namespace

int RunCodeScanDialog(char* out, size_t size) {
    const InputPrompt prompt{"code scan", kScanPrompt, kCodeMaxChars, CheckScannedCode};
    return RunPrompt(prompt, out, size);
}

int RunOrderIdDialog(int transType, char* out, size_t size) {
    const InputPrompt prompt{"order number", OrderIdPrompt(transType), kOrderIdMaxChars,
                             CheckOrderId};
    return RunPrompt(prompt, out, size);
}
