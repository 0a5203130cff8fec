// The real dialogs under a window system: a driver thread finds each dialog of the test's
// thread, types into it, presses its keys, reads what it shows and closes message boxes,
// as a cashier would.
#include <gtest/gtest.h>
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "abmcs.h"
#include "platform/test_hooks.h"
#include "core/trans_record.h"
#include "gateway_sim/gateway_sim.h"
#include "resource_ids.h"
#include "support/abmcs_call.h"
#include "support/test_folder.h"
#include "support/throwing_exchange.h"
#include "ui/gif_walker.h"
#include "ui/input_dialogs.h"
#include "ui/progress_dialog.h"
#include "ui/win32/dialog_look.h"
#include "ui/win32/picture_ex.h"
#include "support/test_call.h"

namespace {

using Clock = std::chrono::steady_clock;

// Goes through EnumThreadWindows as its LPARAM: caption is what to look for, with null matching
// any caption, and found stays null until a window fits.
struct Search {
    const char* caption;
    HWND found;
};

// Returning TRUE asks for the next window and FALSE ends the enumeration, so found is the first
// fit in enumeration order. Hidden windows are passed over before their caption is read, so a
// dialog that is created but not yet shown is not reported.
BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM data) {
    auto* s = reinterpret_cast<Search*>(data);
    if (!IsWindowVisible(hwnd)) return TRUE;
    char text[128] = "";
    GetWindowTextA(hwnd, text, sizeof text);
    if (s->caption != nullptr && std::string(text) != s->caption) return TRUE;
    s->found = hwnd;
    return FALSE;
}

// A visible top-level window of the thread whose caption is `caption` (nullptr: any), or
// nullptr after five seconds.
HWND WaitForWindow(DWORD thread, const char* caption) {
    Search search{caption, nullptr};
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        // The return value tells nothing here, as EnumThreadWindows also returns FALSE when the
        // callback stops it. The result is read from search.found.
        EnumThreadWindows(thread, MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) return search.found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

// Polls until the handle no longer names a window, and gives up with false after five seconds.
// Giving up ends only this wait: WithDriver still returns no earlier than the dialog itself does.
bool WaitGone(HWND hwnd) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        if (!IsWindow(hwnd)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Between threads of one process GetWindowTextA sends WM_GETTEXT, so a driver gets its answer only
// while the dialog's thread handles messages. The text comes back in the ANSI code page, cut at
// 255 bytes, and stays empty when the call fails.
std::string TextOf(HWND hwnd) {
    char text[256] = "";
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

// Typing goes to the field; Enter and Esc go through the dialog's own message loop, as
// real keys do.
void Type(HWND edit, const std::string& keys) {
    // SendMessageA returns after the field has handled the character, so the text can be read back
    // straight after Type. The cast keeps a byte above 0x7F from being sign-extended into a
    // different character code.
    for (const char c : keys) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
}
// Posted, not sent, so this returns before the key has any effect. A caller has to wait for what
// the key brings about, a message box or the end of the dialog, before it checks anything.
void Press(HWND edit, WPARAM key) {
    PostMessageA(edit, WM_KEYDOWN, key, 0);
    PostMessageA(edit, WM_KEYUP, key, 0);
}

// The message box of the dialog: its text; closes it.
std::string CloseMessageBox(DWORD thread) {
    // The dialog behind the box is a visible window of the same thread too, so the box is told
    // apart by its caption.
    const HWND box = WaitForWindow(thread, "输入错误");
    if (box == nullptr) return "(no message box)";
    // Read before the box is closed, because its child controls are destroyed with it.
    const std::string text = TextOf(GetDlgItem(box, 0xFFFF));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    // Without this wait the keys that a test sends next could arrive while the box is still up.
    WaitGone(box);
    return text;
}

// Where the keyboard of the thread goes: keys from a scanner reach this window.
HWND FocusOf(DWORD thread) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

struct Selection {
    DWORD start;
    DWORD end;
};

Selection SelectionOf(HWND edit) {
    Selection s{0, 0};
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s.start),
                 reinterpret_cast<LPARAM>(&s.end));
    return s;
}

// True as soon as `condition` holds, false when it still does not after five seconds.
bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// The search resumes one byte after each match, so overlapping matches count separately: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The message boxes on the screen, where the driver reads and closes them, for one scope;
// every test program records them otherwise.
class OnScreenMessageBoxes {
public:
    // An object of this class has to exist before the dialog starts and until it has ended.
    // Otherwise the box goes to the recorder and CloseMessageBox finds nothing on the screen.
    OnScreenMessageBoxes() { RecordedMessageBoxes::Uninstall(); }
    ~OnScreenMessageBoxes() { RecordedMessageBoxes::Install(); }
    // The destructor of a copy would install the recorder again while the original scope still
    // needs the screen.
    OnScreenMessageBoxes(const OnScreenMessageBoxes&) = delete;
    OnScreenMessageBoxes& operator=(const OnScreenMessageBoxes&) = delete;
};

// Runs `dialog` on this thread while `drive` works it from another.
int WithDriver(const std::function<int()>& dialog, const std::function<void(DWORD)>& drive) {
    const DWORD self = GetCurrentThreadId();
    std::thread driver([&] { drive(self); });
    const int result = dialog();
    // The join makes what the driver wrote into the test's locals visible here, so tests read
    // those only after WithDriver has returned. It also keeps the captured references valid for as
    // long as the driver runs.
    driver.join();
    return result;
}

class DialogTest : public testing::Test {
protected:
    void SetUp() override {
        if (getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no display: the dialog tests run under Xvfb (with_xvfb.sh)";
        }
        memset(&TestRecord(), 0, sizeof TestRecord());
    }
    TestFolder folder_;
};

// `accepted` also decides how the driver ends the dialog: an accepted row closes on Enter, while a
// refused one brings a message box and is then left with Esc.
struct CodeRow {
    const char* name;
    std::string typed;
    bool accepted;
};

// The lengths lie directly on both sides of the two limits, and each row repeats a digit of its
// own, so an entry left over from another row could not pass for this one.
const CodeRow kCodeRows[] = {
    {"17 digits", std::string(17, '1'), false},
    {"18 digits", std::string(18, '2'), true},
    {"19 digits", std::string(19, '3'), true},
    {"20 digits", std::string(20, '4'), false},
};

// A scanner types its digits and Enter into whatever has the focus: after a refused entry
// the next scan must replace it, not be appended to it.
TEST_F(DialogTest, CodeScanTakesOnly18Or19Digits) {
    const OnScreenMessageBoxes onScreen;
    const std::string rescan = "134567890123456789";
    size_t refused = 0;
    for (const CodeRow& row : kCodeRows) {
        SCOPED_TRACE(row.name);
        char code[64];
        std::string boxText;
        const int result = WithDriver(
            [&] { return RunCodeScanDialog(code, sizeof code); },
            [&](DWORD thread) {
                const HWND dialog = WaitForWindow(thread, nullptr);
                ASSERT_NE(dialog, nullptr);
                const HWND edit = GetDlgItem(dialog, 1001);
                Type(edit, row.typed);
                Press(edit, VK_RETURN);
                if (!row.accepted) {
                    boxText = CloseMessageBox(thread);
                    // Still open, the entry kept, selected whole and in the focus.
                    EXPECT_TRUE(IsWindowVisible(dialog));
                    EXPECT_EQ(TextOf(edit), row.typed);
                    const DWORD length = static_cast<DWORD>(row.typed.size());
                    const bool ready = WaitUntil([&] {
                        const Selection s = SelectionOf(edit);
                        return FocusOf(thread) == edit && s.start == 0 && s.end == length;
                    });
                    const Selection s = SelectionOf(edit);
                    EXPECT_TRUE(ready) << "focus " << FocusOf(thread) << " (field " << edit
                                       << "), selection " << s.start << ".." << s.end;
                    Type(edit, rescan);
                    Press(edit, VK_RETURN);
                    if (!WaitGone(dialog)) {
                        // Refused again: end it here, or the dialog would wait for ever.
                        ADD_FAILURE() << "the new scan was refused: " << CloseMessageBox(thread);
                        Press(edit, VK_ESCAPE);
                    }
                }
                WaitGone(dialog);
            });
        EXPECT_EQ(result, kDialogOk);
        if (row.accepted) {
            EXPECT_STREQ(code, row.typed.c_str());
        } else {
            EXPECT_EQ(boxText, "输入长度错误");
            EXPECT_STREQ(code, rescan.c_str());
            ++refused;
        }
        // Support reads in the log what the cashier was told.
        EXPECT_EQ(Count(folder_.LogText(), "]MessageBox[输入长度错误]\n"), refused);
    }
}

TEST_F(DialogTest, FieldsTakeDigitsOnlyUpToTheirLimits) {
    // The order-number dialog takes a transaction type as well, so a lambda binds it and both
    // dialogs can be run through one signature.
    struct Limit {
        std::function<int(char*, size_t)> run;
        int editId;
        size_t limit;
    };
    const Limit limits[] = {
        {RunCodeScanDialog, 1001, 32},
        {[](char* out, size_t size) { return RunOrderIdDialog(kTransQuery, out, size); }, 1008,
         40}};
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.editId);
        char out[64];
        std::string shown;
        WithDriver([&] { return limit.run(out, sizeof out); },
                   [&](DWORD thread) {
                       const HWND dialog = WaitForWindow(thread, nullptr);
                       ASSERT_NE(dialog, nullptr);
                       const HWND edit = GetDlgItem(dialog, limit.editId);
                       Type(edit, "12ab-3 " + std::string(60, '9'));
                       // Read while the dialog is still open. The Esc that follows ends the dialog
                       // without its length check having a say in the test.
                       shown = TextOf(edit);
                       Press(edit, VK_ESCAPE);
                       WaitGone(dialog);
                   });
        // Of "12ab-3 " only 123 may remain, and the nines fill the rest: 29 of them in the field
        // of 32, 37 in the field of 40. All 60 are typed, so both fields have to turn some away.
        EXPECT_EQ(shown, "123" + std::string(limit.limit - 3, '9'));
    }
}

// One dialog goes through both outcomes: Enter on the empty field brings the box, and the same
// dialog then takes a single digit, which shows that the refusal did not end it.
TEST_F(DialogTest, OrderNumberMustNotBeEmpty) {
    const OnScreenMessageBoxes onScreen;
    char entry[64];
    std::string boxText;
    const int result =
        WithDriver([&] { return RunOrderIdDialog(kTransQuery, entry, sizeof entry); },
                   [&](DWORD thread) {
                       const HWND dialog = WaitForWindow(thread, nullptr);
                       ASSERT_NE(dialog, nullptr);
                       const HWND edit = GetDlgItem(dialog, 1008);
                       Press(edit, VK_RETURN);
                       boxText = CloseMessageBox(thread);
                       Type(edit, "7");
                       Press(edit, VK_RETURN);
                       WaitGone(dialog);
                   });
    EXPECT_EQ(boxText, "输入信息为空");
    // Exactly one line, so the accepted "7" reported nothing.
    EXPECT_EQ(Count(folder_.LogText(), "]MessageBox[输入信息为空]\n"), 1u);
    EXPECT_EQ(result, kDialogOk);
    EXPECT_STREQ(entry, "7");
}

struct PromptRow {
    int transType;
    const char* prompt;
};

// The texts differ for each type, so a prompt that ignored the type could pass at most one row.
const PromptRow kPromptRows[] = {
    {kTransRefund, "请扫描或输入付款凭证号（仅云闪付支持）/订单号/参考号"},
    {kTransVoid, "请扫描或输入订单号/凭证号/参考号"},
    {kTransQuery, "条码支付：请扫描订单号/付款凭证号或手动输入参考号/凭证号"},
};

TEST_F(DialogTest, OrderNumberPromptFollowsTheTransactionType) {
    for (const PromptRow& row : kPromptRows) {
        SCOPED_TRACE(row.transType);
        char entry[64];
        std::string prompt;
        WithDriver([&] { return RunOrderIdDialog(row.transType, entry, sizeof entry); },
                   [&](DWORD thread) {
                       const HWND dialog = WaitForWindow(thread, nullptr);
                       ASSERT_NE(dialog, nullptr);
                       prompt = TextOf(GetDlgItem(dialog, 1020));
                       Press(GetDlgItem(dialog, 1008), VK_ESCAPE);
                       WaitGone(dialog);
                   });
        EXPECT_EQ(prompt, row.prompt);
    }
}

// Escape in either dialog ends the call as cancelled, before any gateway contact.
TEST_F(DialogTest, EscapeCancelsTheTransactionWithoutTheGateway) {
    gateway_sim::Simulator sim(0);
    ASSERT_TRUE(sim.Start());
    // Written after Start because it carries the simulator's port. SILENCERUN=1 does not keep the
    // entry dialogs away: the driver expects one for each request below.
    folder_.Write("mis.ini",
                  "[MISINFO]\nSILENCERUN=1\nMIS_SERVER_IP=127.0.0.1\n[WAINFO]\n"
                  "QRSERVERPORT=" +
                      std::to_string(sim.Port()) + "\n");
    // Each request lacks the value that its dialog asks for. The payment leaves its eighth field
    // empty, where the payment requests further down carry a code, and the other two leave their
    // fifth empty, where the timer's request has ORD1.
    for (const char* request : {"1|100|op|||c|||1|", "5|100|op|||c||||", "V|100|op|||c||||"}) {
        SCOPED_TRACE(request);
        AbmcsAnswer answer;
        WithDriver(
            [&] {
                answer = CallAbmcs(request);
                return 0;
            },
            [&](DWORD thread) {
                const HWND dialog = WaitForWindow(thread, nullptr);
                ASSERT_NE(dialog, nullptr);
                // Posted to the dialog and not to its field, as the field's id depends on which
                // dialog the request brought up.
                PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
                WaitGone(dialog);
            });
        // at() throws when the answer has no such field, so a short answer fails the test instead
        // of being read past its end.
        EXPECT_EQ(answer.fields.at(0), "FN");
        EXPECT_EQ(answer.fields.at(8), "交易取消");
    }
    // Checked once after the loop, so it covers all three requests.
    EXPECT_TRUE(sim.Exchanges().empty());
}

// ---- the progress dialog -----------------------------------------------------------------

std::atomic<bool> g_release{false};
// Written by the worker and read by the test after the call. It shows whether the caller waited
// for the worker's end or only for the close request.
std::atomic<int> g_lateResult{0};

unsigned WaitThenClose(void* /*job*/, void* notify) {
    while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PostMessageA(*static_cast<HWND*>(notify), WM_CLOSE, 0, 0);
    // Written after the close request: the hand-off still lets the caller see it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    g_lateResult = 42;
    return 7;
}

// What the caller hands the work over: the work answers only when it got this.
int g_job = 0;

unsigned CloseAtOnce(void* job, void* notify) {
    PostMessageA(*static_cast<HWND*>(notify), WM_CLOSE, 0, 0);
    return job == &g_job ? 3 : 0;
}

TEST_F(DialogTest, ProgressDialogClosesOnlyWhenTheWorkerAsks) {
    g_release = false;
    g_lateResult = 0;
    bool stayedOpen = false;
    std::string text;
    const unsigned result = static_cast<unsigned>(WithDriver(
        [&] {
            return static_cast<int>(
                RunExchangeWithProgress("正在冲正中...", WaitThenClose, &g_job));
        },
        [&](DWORD thread) {
            const HWND dialog = WaitForWindow(thread, nullptr);
            ASSERT_NE(dialog, nullptr);
            text = TextOf(GetDlgItem(dialog, 1000));
            for (const WPARAM key : {VK_RETURN, VK_ESCAPE}) {
                PostMessageA(dialog, WM_KEYDOWN, key, 0);
                PostMessageA(dialog, WM_KEYUP, key, 0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stayedOpen = IsWindow(dialog) && IsWindowVisible(dialog);
            g_release = true;
            WaitGone(dialog);
        }));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(text, "正在冲正中...");
    EXPECT_EQ(result, 7u);
    EXPECT_EQ(g_lateResult, 42);
}

TEST_F(DialogTest, WorkerThatFailsAtOnceStillClosesTheDialog) {
    EXPECT_EQ(RunExchangeWithProgress("正在与银行通讯中...", CloseAtOnce, &g_job), 3u);
}

// ---- exceptions in the window procedures ----------------------------------------------

// Where the next exception comes from: the window procedure named, at its first message of
// that kind.
const char* g_throwWindow = "";
UINT g_throwMessage = 0;
std::atomic<bool> g_thrown{false};

void ThrowAtMessage(const char* window, unsigned message) {
    if (g_thrown || strcmp(window, g_throwWindow) != 0 || message != g_throwMessage) return;
    g_thrown = true;
    throw std::bad_alloc();
}

int ThrowingMessageBox(const char*, const char*, unsigned) {
    throw std::bad_alloc();
}

unsigned CloseAfterAWhile(void* /*job*/, void* notify) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PostMessageA(*static_cast<HWND*>(notify), WM_CLOSE, 0, 0);
    return 7;
}

enum class Shown { kCodeScan, kOrderNumber, kProgress };

struct ThrowRow {
    const char* name;
    Shown dialog;
    const char* window;  // nullptr: the message box of a refused entry throws
    UINT message;
};

const ThrowRow kThrowRows[] = {
    {"a refused code whose message box throws", Shown::kCodeScan, nullptr, 0},
    {"the code-scan dialog as it starts", Shown::kCodeScan, "dialog", WM_INITDIALOG},
    {"the code-scan entry field at a key", Shown::kCodeScan, "edit", WM_CHAR},
    {"the order-number dialog as it paints", Shown::kOrderNumber, "dialog", WM_PAINT},
    {"the order-number entry field as it paints", Shown::kOrderNumber, "edit", WM_PAINT},
    {"the progress dialog as it paints", Shown::kProgress, "dialog", WM_PAINT},
    {"the progress dialog's spinner as it paints", Shown::kProgress, "picture", WM_PAINT},
};

// An exception in a window procedure must not cross user32, which would end the host: it
// is logged, and the dialog ends as cancelled, the progress dialog as one whose work did
// not answer (once the work has ended).
TEST_F(DialogTest, ExceptionInAWindowProcedureEndsTheDialog) {
    for (const ThrowRow& row : kThrowRows) {
        SCOPED_TRACE(row.name);
        folder_.Remove(folder_.TodayLogName());
        g_thrown = false;
        g_throwWindow = row.window != nullptr ? row.window : "";
        g_throwMessage = row.message;
        PlatformSetWindowMessageHookForTest(ThrowAtMessage);
        if (row.window == nullptr) PlatformSetMessageBoxHook(ThrowingMessageBox);
        std::atomic<bool> returned{false};
        bool wentByItself = true;
        char out[64] = "";
        const int result = WithDriver(
            [&] {
                int answer = -1;
                switch (row.dialog) {
                    case Shown::kCodeScan: answer = RunCodeScanDialog(out, sizeof out); break;
                    case Shown::kOrderNumber:
                        answer = RunOrderIdDialog(kTransQuery, out, sizeof out);
                        break;
                    case Shown::kProgress:
                        answer = static_cast<int>(RunExchangeWithProgress(
                            "正在与银行通讯中...", CloseAfterAWhile, &g_job));
                        break;
                }
                returned = true;
                return answer;
            },
            [&](DWORD thread) {
                // A dialog that ends as it starts is never seen.
                Search search{nullptr, nullptr};
                const auto deadline = Clock::now() + std::chrono::seconds(5);
                while (!returned && search.found == nullptr && Clock::now() < deadline) {
                    EnumThreadWindows(thread, MatchWindow, reinterpret_cast<LPARAM>(&search));
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                if (search.found == nullptr) return;
                const HWND dialog = search.found;
                if (row.dialog == Shown::kCodeScan) {
                    const HWND edit = GetDlgItem(dialog, 1001);
                    Type(edit, "1234");
                    Press(edit, VK_RETURN);  // too short: refused with a message box
                }
                wentByItself = WaitGone(dialog);
                if (!wentByItself) PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
            });
        PlatformSetWindowMessageHookForTest(nullptr);
        RecordedMessageBoxes::Install();
        EXPECT_TRUE(row.window == nullptr || g_thrown);
        EXPECT_TRUE(wentByItself);
        if (row.dialog == Shown::kProgress) {
            EXPECT_EQ(static_cast<unsigned>(result), kProgressWorkThrew);
        } else {
            EXPECT_EQ(result, kDialogCancel);
            EXPECT_STREQ(out, "");
        }
        const std::string window = row.window != nullptr ? row.window : "dialog";
        EXPECT_EQ(Count(folder_.LogText(),
                        "]" + window + " window: an exception [std::bad_alloc] ended the dialog\n"),
                  1u)
            << folder_.LogText();
    }
}

// ---- the look ---------------------------------------------------------------------------

struct Capture {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    // With a width of 64 the pixel (5, 2) is at index 2 * 64 + 5 = 133. Both coordinates have to
    // lie inside the capture.
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    // The sizes are compared too, since captures of 2 by 3 and 3 by 2 pixels hold equally many.
    bool operator==(const Capture& other) const {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

Capture PixelsOf(HDC dc, int width, int height) {
    Capture capture;
    capture.width = width;
    capture.height = height;
    // The rows have to be the outer loop, because Capture::At computes its index from that order.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) capture.pixels.push_back(GetPixel(dc, x, y));
    }
    return capture;
}

// The window's own pixels, before the window system blends it with the screen.
Capture CaptureWindow(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    const HDC window = GetDC(hwnd);
    const HDC memory = CreateCompatibleDC(window);
    // Made to match the window's DC, not the new memory DC: that one still holds a monochrome
    // bitmap, and a bitmap compatible with it would lose the colours.
    const HBITMAP bitmap = CreateCompatibleBitmap(window, client.right, client.bottom);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    // One blit takes the whole picture before the slow reading pixel by pixel, so an animation
    // that moves on meanwhile does not mix two frames.
    BitBlt(memory, 0, 0, client.right, client.bottom, window, 0, 0, SRCCOPY);
    const Capture capture = PixelsOf(memory, client.right, client.bottom);
    // A bitmap that is still selected into a DC cannot be deleted, so the old one goes back first.
    // The spinner test calls this between its two counts of GDI objects, so anything left behind
    // here would upset it.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(hwnd, window);
    return capture;
}

// Writes the capture as a 24-bit BMP into TAVIN_SCREENSHOT_DIR, when that is set.
void SaveScreenshot(const Capture& capture, const char* name) {
    const char* folder = getenv("TAVIN_SCREENSHOT_DIR");
    if (folder == nullptr) return;
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored as
    // 16, while 64 pixels take 192 and need no padding.
    const int stride = (capture.width * 3 + 3) & ~3;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = capture.width;
    info.biHeight = capture.height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    // Both headers plus the padded rows. A capture of 10 by 10 pixels has a stride of 32 and gives
    // 54 + 320 = 374 bytes.
    file.bfSize = file.bfOffBits + static_cast<DWORD>(stride * capture.height);
    const std::string path = std::string(folder) + "\\" + name + ".bmp";
    FILE* out = fopen(path.c_str(), "wb");
    // A file that cannot be opened only means no screenshot; the test goes on.
    if (out == nullptr) return;
    fwrite(&file, sizeof file, 1, out);
    fwrite(&info, sizeof info, 1, out);
    // Reused for every row. The padding bytes at its end are never written and stay zero.
    std::vector<unsigned char> row(static_cast<size_t>(stride), 0);
    // A positive biHeight means that the bottom row comes first in the file, so the capture is
    // walked upwards.
    for (int y = capture.height - 1; y >= 0; --y) {
        for (int x = 0; x < capture.width; ++x) {
            const COLORREF c = capture.At(x, y);
            // The file wants blue, green, red for each pixel.
            row[static_cast<size_t>(x * 3)] = GetBValue(c);
            row[static_cast<size_t>(x * 3 + 1)] = GetGValue(c);
            row[static_cast<size_t>(x * 3 + 2)] = GetRValue(c);
        }
        fwrite(row.data(), 1, row.size(), out);
    }
    fclose(out);
}

struct LookRow {
    const char* name;
    std::function<int()> run;
    BYTE alpha;
    COLORREF innerOutline;
    bool shortEndRows;  // the face's first and last rows stop a pixel short at each end
};

unsigned HoldUntilReleased(void* /*job*/, void* notify) {
    while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PostMessageA(*static_cast<HWND*>(notify), WM_CLOSE, 0, 0);
    return 0;
}

TEST_F(DialogTest, EachDialogHasItsLook) {
    char out[64];
    const LookRow rows[] = {
        {"scan", [&] { return RunCodeScanDialog(out, sizeof out); }, 200, RGB(128, 128, 128),
         false},
        {"orderid", [&] { return RunOrderIdDialog(kTransQuery, out, sizeof out); }, 220,
         RGB(128, 128, 128), true},
        {"progress",
         [&] {
             return static_cast<int>(
                 RunExchangeWithProgress("正在与银行通讯中...", HoldUntilReleased, &g_job));
         },
         200, RGB(130, 130, 130), false},
    };
    for (const LookRow& row : rows) {
        SCOPED_TRACE(row.name);
        g_release = false;
        WithDriver(row.run, [&](DWORD thread) {
            const HWND dialog = WaitForWindow(thread, nullptr);
            ASSERT_NE(dialog, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // painted
            BYTE alpha = 0;
            COLORREF key = 0;
            DWORD flags = 0;
            EXPECT_TRUE(GetLayeredWindowAttributes(dialog, &key, &alpha, &flags));
            EXPECT_EQ(alpha, row.alpha);
            EXPECT_TRUE(GetWindowLongPtrA(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
            const Capture capture = CaptureWindow(dialog);
            SaveScreenshot(capture, row.name);
            const int w = capture.width;
            const int h = capture.height;
            EXPECT_EQ(capture.At(w / 2, 1), RGB(105, 105, 105));   // outer outline, top edge
            EXPECT_EQ(capture.At(w / 2, 2), row.innerOutline);     // inner outline
            EXPECT_EQ(capture.At(w - 5, h / 2), RGB(27, 27, 27));  // face
            // The face reaches the inner outline on every side, and no further.
            const COLORREF face = RGB(27, 27, 27);
            const int inset = row.shortEndRows ? 1 : 0;
            const struct {
                int x, y;
                COLORREF colour;
            } edges[] = {
                {3, h / 2, face},  // the face's left and right columns
                {w - 4, h / 2, face},
                {w / 2, 3, face},  // its first and last rows
                {w / 2, h - 4, face},
                {3 + inset, 3, face},  // where those rows begin and end
                {w - 4 - inset, h - 4, face},
                {3, 4, face},  // the rows between run the whole width
                {w - 4, h - 5, face},
                {2, h / 2, row.innerOutline},  // the outline beside the face
                {w - 3, h / 2, row.innerOutline},
                {w / 2, h - 3, row.innerOutline},
            };
            for (const auto& edge : edges) {
                EXPECT_EQ(capture.At(edge.x, edge.y), edge.colour) << edge.x << "," << edge.y;
            }
            EXPECT_EQ(capture.At(3, 3) == face, !row.shortEndRows);
            EXPECT_EQ(capture.At(w - 4, h - 4) == face, !row.shortEndRows);
            HRGN region = CreateRectRgn(0, 0, 0, 0);
            ASSERT_NE(GetWindowRgn(dialog, region), ERROR);
            EXPECT_FALSE(PtInRegion(region, 0, 0));  // a rounded corner
            EXPECT_FALSE(PtInRegion(region, w - 1, h - 1));
            EXPECT_TRUE(PtInRegion(region, w / 2, h / 2));
            DeleteObject(region);
            g_release = true;
            PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
            if (HWND edit = GetWindow(dialog, GW_CHILD)) Press(edit, VK_ESCAPE);
            WaitGone(dialog);
        });
    }
}

// The entry field's outer ring: lit while it has the focus, dark once the pointer has left
// it, lit again when the pointer comes back.
TEST_F(DialogTest, EntryFieldRingFollowsFocusAndPointer) {
    char out[64];
    std::vector<COLORREF> rings;
    WithDriver([&] { return RunCodeScanDialog(out, sizeof out); },
               [&](DWORD thread) {
                   const HWND dialog = WaitForWindow(thread, nullptr);
                   ASSERT_NE(dialog, nullptr);
                   const HWND edit = GetDlgItem(dialog, 1001);
                   RECT field;
                   GetClientRect(edit, &field);
                   POINT origin{0, 0};
                   // CaptureWindow indexes by the dialog's client coordinates, so the field's
                   // corner is converted through the screen into those.
                   ClientToScreen(edit, &origin);
                   ScreenToClient(dialog, &origin);
                   // Three pixels to the left of the field at half its height. For a field at (20,
                   // 30) that is 24 high, this is (17, 42).
                   const int x = origin.x - 3;
                   const int y = origin.y + field.bottom / 2;
                   const auto ring = [&] {
                       // Gives the dialog's thread time to repaint before the capture.
                       std::this_thread::sleep_for(std::chrono::milliseconds(200));
                       rings.push_back(CaptureWindow(dialog).At(x, y));
                   };
                   ring();  // focused
                   SendMessageA(edit, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
                   // Positions are relative to the field, so y = 500 lies outside it. The messages
                   // go straight to the field and the focus stays there, so the change of colour
                   // comes from the pointer alone.
                   SendMessageA(edit, WM_MOUSEMOVE, 0, MAKELPARAM(5, 500));  // left it
                   ring();
                   SendMessageA(edit, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
                   ring();
                   Press(edit, VK_ESCAPE);
                   WaitGone(dialog);
               });
    EXPECT_EQ(rings,
              (std::vector<COLORREF>{RGB(105, 105, 105), RGB(37, 37, 37), RGB(105, 105, 105)}));
}

// ---- the spinner --------------------------------------------------------------------------

std::vector<uint8_t> SpinnerGif() {
    // The GIF is a resource of the running test program itself. If it is missing the result is
    // empty.
    const HMODULE self = GetModuleHandleA(nullptr);
    const HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(IDR_GIF_SPINNER), "GIF");
    const HGLOBAL resource = found != nullptr ? LoadResource(self, found) : nullptr;
    if (resource == nullptr) return {};
    const auto* bytes = static_cast<const uint8_t*>(LockResource(resource));
    return std::vector<uint8_t>(bytes, bytes + SizeofResource(self, found));
}

// Draws a GIF of one frame onto dc as the system's decoder draws it, stretched to the place.
bool DrawWithDecoder(const std::vector<uint8_t>& gif, HDC dc, int left, int top, int width,
                     int height) {
    // CreateStreamOnHGlobal needs a movable block, which is why it is locked only for the copy.
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, gif.size());
    if (block == nullptr) return false;
    memcpy(GlobalLock(block), gif.data(), gif.size());
    GlobalUnlock(block);
    IStream* stream = nullptr;
    // TRUE hands the block to the stream, which frees it on its last release, so there is no
    // GlobalFree after this.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) return false;
    IPicture* picture = nullptr;
    const HRESULT decoded = OleLoadPicture(stream, static_cast<LONG>(gif.size()), FALSE,
                                           IID_IPicture, reinterpret_cast<void**>(&picture));
    stream->Release();
    if (FAILED(decoded)) return false;
    OLE_XSIZE_HIMETRIC pictureWidth = 0;
    OLE_YSIZE_HIMETRIC pictureHeight = 0;
    picture->get_Width(&pictureWidth);
    picture->get_Height(&pictureHeight);
    // The source rectangle is in HIMETRIC units with its origin at the bottom left. Starting at
    // the full height and going down by it brings the picture out upright.
    const HRESULT drawn = picture->Render(dc, left, top, width, height, 0, pictureHeight,
                                          pictureWidth, -pictureHeight, nullptr);
    picture->Release();
    return SUCCEEDED(drawn);
}

// What the spinner may show, drawn by the decoder itself: the background alone, then the
// picture after each frame in turn. Its frames keep what is under them (disposal 1), so each
// is drawn over the one before.
std::vector<Capture> SpinnerStates(HDC like, COLORREF background) {
    std::vector<uint8_t> gif = SpinnerGif();
    GifWalker walker(gif.data(), gif.size());
    const int width = walker.ScreenWidth();
    const int height = walker.ScreenHeight();
    const HDC dc = CreateCompatibleDC(like);
    const HBITMAP bitmap = CreateCompatibleBitmap(like, width, height);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    const HBRUSH brush = CreateSolidBrush(background);
    const RECT all = {0, 0, width, height};
    FillRect(dc, &all, brush);
    // Entry 0 is the bare background, so entry n is the picture after the n-th frame.
    std::vector<Capture> states{PixelsOf(dc, width, height)};
    GifFrameBytes frame;
    while (walker.ExtractFrame(&frame)) {
        // Disposal 0 and 1 leave the picture standing. A frame with a higher value would need the
        // area cleared or restored before the next one, which this loop does not do.
        EXPECT_LE(frame.disposal, 1u);
        EXPECT_TRUE(
            DrawWithDecoder(frame.bytes, dc, frame.left, frame.top, frame.width, frame.height));
        states.push_back(PixelsOf(dc, width, height));
    }
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return states;
}

// The GDI objects that this process holds. Windows counts them; Wine counts none, but its
// GetObjectType knows a handle by its index in the table alone, so the table is walked.
size_t LiveGdiObjects() {
    // Either way of counting serves only to compare a before with an after; the two give different
    // totals.
    if (const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return counted;
    size_t live = 0;
    for (ULONG_PTR index = 1; index <= 0xFFFF; ++index) {
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0) ++live;
    }
    return live;
}

// The span is a minimum, and the queue is emptied at least once even for a span of zero. A window
// created on this thread gets its posted messages and repaints only while something like this
// runs.
void PumpMessagesFor(std::chrono::milliseconds span) {
    const auto until = Clock::now() + span;
    do {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < until);
}

// The control draws each frame once at the load and plays them with GDI alone on its own
// thread: what it shows is, frame by frame, what the decoder draws, its transparent pixels
// showing the dialog's face, and every frame comes round. Playing and clearing it gives
// back every GDI object it made.
TEST_F(DialogTest, SpinnerPlaysEveryFrameAsTheDecoderDrawsIt) {
    // The decoder's stream and picture are COM objects, so COM is set up on this thread before the
    // first of them and given up at the end.
    ASSERT_HRESULT_SUCCEEDED(CoInitialize(nullptr));
    const HWND window =
        CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP | WS_VISIBLE, 40,
                        40, 64, 64, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    std::vector<Capture> states;
    {
        const ScopedWindowDc like(window);
        // Drawn on bitmaps made from the window's own DC, as CaptureWindow does, so that both
        // sides round colours alike and can be compared exactly.
        states = SpinnerStates(like.Get(), dialog_look::kFace);
    }
    // The background and eight frames.
    ASSERT_EQ(states.size(), 9u);
    std::set<size_t> shown;
    const auto load = [window](CPictureEx* picture) {
        return picture->Attach(window) &&
               picture->Load(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_GIF_SPINNER), "GIF");
    };
    {
        // The first load leaves what the decoder keeps for the life of the process.
        CPictureEx first;
        ASSERT_TRUE(load(&first));
    }
    // Taken after the warm-up load and with the window already there, so that only what the second
    // picture makes can tell the two counts apart.
    const size_t gdiBefore = LiveGdiObjects();
    size_t gdiAfter = 0;
    {
        CPictureEx picture;
        ASSERT_TRUE(load(&picture));
        EXPECT_EQ(picture.FrameCount(), 8u);
        // Has to be the colour that SpinnerStates was given, or the transparent pixels would match
        // none of the states.
        picture.SetBackground(dialog_look::kFace);
        ASSERT_TRUE(picture.Draw());
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        // Frames may come round several times or be missed in one turn; the set keeps each index
        // once, and the loop ends when all eight are in. This relies on the eight pictures being
        // different, since the search stops at the first equal state.
        while (shown.size() < 8 && Clock::now() < deadline) {
            PumpMessagesFor(std::chrono::milliseconds(15));
            const Capture capture = CaptureWindow(window);
            size_t state = 0;
            while (state < states.size() && !(states[state] == capture)) ++state;
            ASSERT_LT(state, states.size()) << "a picture that the decoder does not draw";
            // State 0 is allowed but shows no frame, so it does not count.
            if (state > 0) shown.insert(state);
        }
        picture.Clear();
        // Counted after Clear but before the destructor and DestroyWindow, so it is Clear that has
        // to give the objects back, and the window is present in both counts.
        gdiAfter = LiveGdiObjects();
        DestroyWindow(window);
    }
    EXPECT_EQ(shown.size(), 8u);
    // If nothing could be counted, both numbers would be zero and the comparison below would prove
    // nothing.
    ASSERT_GT(gdiBefore, 0u) << "no GDI objects counted";
    EXPECT_EQ(gdiAfter, gdiBefore);
    CoUninitialize();
}

// A whole payment in dialog mode: the progress dialog comes and goes, the answer is 00.
TEST_F(DialogTest, DialogModePaymentShowsTheProgressDialog) {
    gateway_sim::Simulator sim(0);
    ASSERT_TRUE(sim.Start());
    folder_.Write("mis.ini",
                  "[MISINFO]\nSILENCERUN=0\nMIS_SERVER_IP=127.0.0.1\n[WAINFO]\n"
                  "QRSERVERPORT=" +
                      std::to_string(sim.Port()) + "\n");
    // Long enough an answer for the dialog to be seen.
    sim.QueueFault({gateway_sim::FaultKind::kDelay, 700, "", ""});
    AbmcsAnswer answer;
    std::string shownText;
    WithDriver(
        [&] {
            answer = CallAbmcs("1|1250|OP1|||C1|SHOP1|281234567890123456|1|");
            return 0;
        },
        [&](DWORD thread) {
            const HWND dialog = WaitForWindow(thread, nullptr);
            // Without a dialog the text stays empty and the comparison after the call fails.
            if (dialog != nullptr) shownText = TextOf(GetDlgItem(dialog, 1000));
            WaitGone(dialog);
        });
    EXPECT_EQ(shownText, "正在与银行通讯中...");
    EXPECT_EQ(answer.fields.at(0), "00") << answer.response;
    EXPECT_EQ(sim.Exchanges().size(), 1u);
}

// ---- whole transactions in dialog mode -------------------------------------------------

std::vector<int> TypesAt(const gateway_sim::Simulator& sim) {
    std::vector<int> types;
    for (const gateway_sim::Exchange& exchange : sim.Exchanges()) {
        types.push_back(exchange.transType);
    }
    return types;
}

// The host's own timer, on the thread that called Abmcs: any message loop of that thread
// runs it, the progress dialog's too, and it calls Abmcs again.
struct TimerCall {
    // Set before the nested call, so a second timer message handled meanwhile does not call Abmcs
    // again.
    bool called = false;
    bool underTheProgressDialog = false;
    AbmcsAnswer answer;
};
// Global because a timer callback gets no pointer of the caller's.
TimerCall g_timerCall;

void CALLBACK CallAbmcsFromTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    // Makes the timer fire once. KillTimer does not take back a WM_TIMER that is already queued,
    // so the flag is checked as well.
    KillTimer(nullptr, timer);
    if (g_timerCall.called) return;
    g_timerCall.called = true;
    Search search{nullptr, nullptr};
    // Looks once and does not wait as WaitForWindow does: this runs inside the dialog's own
    // message loop, which stands still until the callback returns.
    EnumThreadWindows(GetCurrentThreadId(), MatchWindow, reinterpret_cast<LPARAM>(&search));
    g_timerCall.underTheProgressDialog =
        search.found != nullptr && TextOf(GetDlgItem(search.found, 1000)) == "正在与银行通讯中...";
    g_timerCall.answer = CallAbmcs("9|0|OP1||ORD1|C1||||");
}

TEST_F(DialogTest, HostTimerCallingAgainFromTheProgressDialogsLoopIsRefused) {
    gateway_sim::Simulator sim(0);
    ASSERT_TRUE(sim.Start());
    folder_.Write("mis.ini",
                  "[MISINFO]\nSILENCERUN=0\nMIS_SERVER_IP=127.0.0.1\nTIME_OUT=10\n"
                  "PENDINGJOURNAL=1\n[WAINFO]\nQRSERVERPORT=" +
                      std::to_string(sim.Port()) + "\n");
    // The payment's answer comes late enough for the timer to fire while the dialog shows.
    sim.QueueFault({gateway_sim::FaultKind::kDelay, 1000, "", ""});
    g_timerCall = TimerCall{};
    // With no window the system picks the id and ignores the one passed in, so only the returned
    // id can stop the timer. It fires after about 200 ms, well inside the 1000 ms by which the
    // answer is delayed.
    const UINT_PTR timer = SetTimer(nullptr, 0, 200, CallAbmcsFromTimer);
    ASSERT_NE(timer, 0U);
    const AbmcsAnswer payment = CallAbmcs("1|1250|OP1|||C1|SHOP1|281234567890123456|1|");
    // For the case that the callback never ran; otherwise the timer is already gone and this does
    // nothing.
    KillTimer(nullptr, timer);

    ASSERT_TRUE(g_timerCall.called);
    EXPECT_TRUE(g_timerCall.underTheProgressDialog);
    EXPECT_EQ(g_timerCall.answer.status, -1);
    ASSERT_EQ(g_timerCall.answer.fields.size(), 11U) << g_timerCall.answer.response;
    EXPECT_EQ(g_timerCall.answer.fields[0], "FN");
    EXPECT_EQ(g_timerCall.answer.fields[8], "交易进行中，请稍后");

    EXPECT_EQ(payment.status, 0);
    ASSERT_EQ(payment.fields.size(), 11U) << payment.response;
    EXPECT_EQ(payment.fields[0], "00");
    EXPECT_EQ(payment.fields[2], "281234567890123456");
    EXPECT_EQ(payment.fields[3], "000000001250");
    // Only the payment reached the gateway. The refused call sent nothing, and below it adds no
    // second history line either.
    EXPECT_EQ(TypesAt(sim), std::vector<int>{1});
    EXPECT_EQ(Lines(folder_.HistoryText()).size(), 1U);
    EXPECT_FALSE(folder_.Exists("PENDING"));
    EXPECT_NE(folder_.LogText().find("]another call is running, this one is refused: <-- FN|"),
              std::string::npos);
}

// An exception on the worker thread does not end the process: the dialog closes, the
// exchange ends as one whose reply never came, and that outcome's follow-ups run as usual.
TEST_F(DialogTest, ExchangeWorkerThatThrowsEndsTheExchangeUnanswered) {
    for (const ThrowingExchangeRow& row : kThrowingExchangeRows) {
        SCOPED_TRACE(row.name);
        gateway_sim::Simulator sim(0);
        ASSERT_TRUE(sim.Start());
        for (const gateway_sim::Fault& fault : row.faults) sim.QueueFault(fault);
        // The log is searched for this row's lines further down, and those of an earlier row must
        // not be found instead.
        folder_.Remove(folder_.TodayLogName());
        folder_.Write("mis.ini", ThrowingExchangeSettings(row, sim.Port()));
        // Armed right before the call and disarmed right after it, so that a throw that was not
        // used up cannot hit a later exchange.
        ThrowInNextExchange(row.thrown);
        AbmcsAnswer answer;
        bool dialogCame = false;
        bool dialogWent = false;
        WithDriver(
            [&] {
                answer = CallAbmcs(row.request);
                return 0;
            },
            [&](DWORD thread) {
                const HWND dialog = WaitForWindow(thread, nullptr);
                dialogCame = dialog != nullptr;
                // WaitGone is asked only about a real window; without one it would report a null
                // handle as gone.
                dialogWent = dialogCame && WaitGone(dialog);
            });
        StopThrowingInExchanges();
        EXPECT_TRUE(dialogCame);
        EXPECT_TRUE(dialogWent);
        EXPECT_EQ(answer.status, row.status) << answer.response;
        // Fields 0 and 8 are read next, so nine have to be there. A shorter answer ends the test
        // together with its remaining rows.
        ASSERT_GE(answer.fields.size(), 9U) << answer.response;
        EXPECT_EQ(answer.fields[0], row.code);
        EXPECT_EQ(answer.fields[8], row.message);
        EXPECT_EQ(TypesAt(sim), row.types);
        const std::string log = folder_.LogText();
        EXPECT_NE(log.find(row.logged), std::string::npos) << log;
        EXPECT_NE(log.find(kBrokeOffLine), std::string::npos);
    }
}

}  // namespace
