// The progress dialog: shows one line while the exchange worker runs on its own thread,
// offers no way to close it, and closes when the worker asks it to; its modal run returns
// only after the worker thread has ended.
#include <process.h>
#include <windows.h>

#include <string>

#include "core/log.h"
#include "resource_ids.h"
#include "ui/progress_dialog.h"
#include "ui/progress_work.h"
#include "ui/win32/dialog_base.h"
#include "ui/win32/dialog_look.h"
#include "platform/win32/module_handle.h"
#include "ui/win32/picture_ex.h"

namespace {

constexpr BYTE kAlpha = 200;

// The running exchange worker, touched only on the dialog's thread.
HANDLE g_pWorkerThread = nullptr;

struct WorkerStart {
    ProgressWork work;
    void* job;
    void* parameter;
};

class CDialogShow : public DialogBase {
public:
    CDialogShow(const char* text, ProgressWork work, void* job)
        : DialogBase(IDD_DIALOG_SHOW), m_strText(text), work_(work), job_(job) {
        g_pWorkerThread = nullptr;
    }
    ~CDialogShow() override {
        WaitForWorker();
        if (m_brush != nullptr) DeleteObject(m_brush);
    }
    unsigned WorkResult() const { return result_; }

protected:
    BOOL OnInitDialog() override {
        SetDlgItemTextA(Hwnd(), IDC_SHOW_TEXT, m_strText.c_str());
        m_picture.Attach(GetDlgItem(Hwnd(), IDC_SHOW_PICTURE));
        if (m_picture.Load(TavinResourceHandle(), MAKEINTRESOURCEA(IDR_GIF_SPINNER), "GIF")) {
            m_picture.SetBackground(dialog_look::kFace);
            m_picture.Draw();
        }
        m_brush = InitDialogLook(Hwnd(), kAlpha, true);
        // No worker can be running here: the constructor clears g_pWorkerThread, and this
        // dialog's one WM_INITDIALOG is the only place that starts one.
        m_hWndNotify = Hwnd();
        StartWorker();
        BringWindowToTop(Hwnd());
        SetWindowPos(Hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return TRUE;
    }
    // Enter and Esc do nothing; only the worker's close request ends the dialog.
    void OnOK() override {}
    void OnCancel() override {}
    bool OnMessage(UINT message, WPARAM, LPARAM, INT_PTR* result) override {
        if (message != WM_CLOSE) return false;
        EndDialog(Hwnd(), IDCANCEL);
        *result = TRUE;
        return true;
    }
    bool OnPaint() override {
        PaintDialogFace(Hwnd(), dialog_look::kProgressInnerOutline, false);
        return true;
    }
    HBRUSH OnCtlColor(HDC dc, HWND, int ctlColor) override {
        return DialogCtlColor(dc, ctlColor, m_brush);
    }
    // The hand-off: the window goes only after the worker has ended, so the driver reads a
    // record that the worker no longer writes.
    void OnDestroyWindow() override {
        WaitForWorker();
        m_picture.StopAnimation();
    }
    // Everything the picture holds goes once its window is gone.
    void PostNcDestroy() override { m_picture.Clear(); }

private:
    static unsigned __stdcall WorkerEntry(void* start) {
        const auto* s = static_cast<const WorkerStart*>(start);
        return RunProgressWork(s->work, s->job, s->parameter);
    }

    void StartWorker() {
        start_ = {work_, job_, &m_hWndNotify};
        const uintptr_t thread =
            _beginthreadex(nullptr, 0, WorkerEntry, &start_, CREATE_SUSPENDED, nullptr);
        if (thread == 0) {
            // No thread: the exchange runs here, and its close request waits in the queue
            // for the modal loop, so the dialog never waits for a close that cannot come.
            WRITE_LOG("progress dialog: no worker thread, the exchange runs on the dialog's");
            result_ = RunProgressWork(work_, job_, &m_hWndNotify);
            return;
        }
        g_pWorkerThread = reinterpret_cast<HANDLE>(thread);
        SetThreadPriority(g_pWorkerThread, THREAD_PRIORITY_ABOVE_NORMAL);
        ResumeThread(g_pWorkerThread);
    }

    void WaitForWorker() {
        if (g_pWorkerThread == nullptr) return;
        ResumeThread(g_pWorkerThread);
        WaitForSingleObject(g_pWorkerThread, INFINITE);
        DWORD code = 0;
        if (GetExitCodeThread(g_pWorkerThread, &code)) result_ = code;
        CloseHandle(g_pWorkerThread);
        g_pWorkerThread = nullptr;
    }

    std::string m_strText;
    HWND m_hWndNotify = nullptr;
    HBRUSH m_brush = nullptr;
    CPictureEx m_picture;
    ProgressWork work_;
    void* job_;
    WorkerStart start_{};
    unsigned result_ = 0;
};

}  // namespace

unsigned RunExchangeWithProgress(const char* text, ProgressWork work, void* job) {
    auto* dialog = new CDialogShow(text, work, job);
    const INT_PTR ended = dialog->DoModal();
    if (ended == -1) {
        // Without its window the exchange still has to run; nobody takes its close request.
        WRITE_LOG("progress dialog cannot be shown, exchange runs silently [%s]", text);
        delete dialog;
        return RunProgressWork(work, job, nullptr);
    }
    // Broken off, the dialog no longer knows how far the work got, whatever the work says:
    // the exchange went as one whose answer never came (the work has ended by now).
    const unsigned result =
        ended == DialogBase::kDialogBrokeOff ? kProgressWorkThrew : dialog->WorkResult();
    delete dialog;
    return result;
}
