// A small modal dialog class over the Win32 dialog manager: the dialog comes from a
// template of this library's resources, its procedure calls the overridable steps below,
// and one edit field can be bound to a text with a maximum length.
#pragma once

#include <windows.h>

#include <string>

class DialogBase {
public:
    explicit DialogBase(int templateId) : templateId_(templateId) {}
    virtual ~DialogBase() = default;
    DialogBase(const DialogBase&) = delete;
    DialogBase& operator=(const DialogBase&) = delete;

    // Runs the dialog modally without an owner; IDOK or IDCANCEL, kDialogBrokeOff when a
    // window procedure of the dialog or its controls threw (or -1 when the template cannot
    // be loaded).
    INT_PTR DoModal();
    HWND Hwnd() const { return hwnd_; }

    static constexpr INT_PTR kDialogBrokeOff = IDABORT;
    // Ends `dialog`, when it is one of these, as broken off; any other window is left alone.
    static void BreakOff(HWND dialog) noexcept;

protected:
    // After the data exchange towards the field; TRUE puts the focus on the first tab stop.
    virtual BOOL OnInitDialog() { return TRUE; }
    // Enter and Esc (and the dialog manager's close request, which arrives as Esc).
    virtual void OnOK();
    virtual void OnCancel() { EndDialog(hwnd_, IDCANCEL); }
    // The window is being destroyed (its children still exist), and it is gone.
    virtual void OnDestroyWindow() {}
    virtual void PostNcDestroy() {}
    // WM_PAINT; false leaves painting to the dialog manager.
    virtual bool OnPaint() { return false; }
    // WM_CTLCOLOR*: the brush for the control, or nullptr for the system's default.
    virtual HBRUSH OnCtlColor(HDC, HWND, int /*ctlColor*/) { return nullptr; }
    // Any other message; return true when handled (*result is the procedure's value).
    virtual bool OnMessage(UINT, WPARAM, LPARAM, INT_PTR* /*result*/) { return false; }

    // The one edit field's text and its limit; exchanged when the dialog initialises
    // (towards the field) and by UpdateData(true) (from it).
    void BindText(int controlId, std::string* text, size_t maxChars);
    void UpdateData(bool save);

private:
    static INT_PTR CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    int templateId_;
    HWND hwnd_ = nullptr;
    int textControl_ = 0;
    std::string* text_ = nullptr;
    size_t maxChars_ = 0;
    bool brokeOff_ = false;
};
