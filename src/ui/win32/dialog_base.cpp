#include "ui/win32/dialog_base.h"

#include <vector>

#include "platform/win32/module_handle.h"
#include "ui/win32/window_guard.h"

namespace {
constexpr char kSelfProperty[] = "TavinDialog";
}  // namespace

INT_PTR DialogBase::DoModal() {
    brokeOff_ = false;
    const INT_PTR result = DialogBoxParamA(TavinResourceHandle(), MAKEINTRESOURCEA(templateId_),
                                           nullptr, Procedure, reinterpret_cast<LPARAM>(this));
    return brokeOff_ ? kDialogBrokeOff : result;
}

void DialogBase::BreakOff(HWND dialog) noexcept {
    if (dialog == nullptr) return;
    auto* self = static_cast<DialogBase*>(GetPropA(dialog, kSelfProperty));
    if (self == nullptr) return;
    self->brokeOff_ = true;
    EndDialog(dialog, IDCANCEL);
}

void DialogBase::OnOK() {
    // Read the field while its window still exists.
    UpdateData(true);
    EndDialog(hwnd_, IDOK);
}

void DialogBase::BindText(int controlId, std::string* text, size_t maxChars) {
    textControl_ = controlId;
    text_ = text;
    maxChars_ = maxChars;
}

void DialogBase::UpdateData(bool save) {
    if (text_ == nullptr) return;
    const HWND field = GetDlgItem(hwnd_, textControl_);
    if (save) {
        // One byte more for the terminator: a limit of 40 gives 41 bytes, and longer text is cut.
        std::vector<char> buffer(maxChars_ + 1, '\0');
        GetWindowTextA(field, buffer.data(), static_cast<int>(buffer.size()));
        *text_ = buffer.data();
    } else {
        SendMessageA(field, EM_LIMITTEXT, maxChars_, 0);
        SetWindowTextA(field, text_->c_str());
    }
}

INT_PTR CALLBACK DialogBase::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<DialogBase*>(lParam);
        self->hwnd_ = hwnd;
        SetPropA(hwnd, kSelfProperty, self);
    }
    auto* self = static_cast<DialogBase*>(GetPropA(hwnd, kSelfProperty));
    if (self == nullptr) return FALSE;
    const INT_PTR result = GuardMessage(hwnd, "dialog", message, INT_PTR{FALSE}, [&] {
        const INT_PTR handled = self->Dispatch(message, wParam, lParam);
        if (message == WM_NCDESTROY) self->PostNcDestroy();
        return handled;
    });
    if (message == WM_NCDESTROY) {
        RemovePropA(hwnd, kSelfProperty);
        self->hwnd_ = nullptr;
    }
    return result;
}

INT_PTR DialogBase::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR result = FALSE;
    if (OnMessage(message, wParam, lParam, &result)) return result;
    switch (message) {
        case WM_INITDIALOG: UpdateData(false); return OnInitDialog();
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                OnOK();
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                OnCancel();
                return TRUE;
            }
            return FALSE;
        case WM_PAINT: return OnPaint() ? TRUE : FALSE;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLORSCROLLBAR: {
            // The messages are numbered in the order of the CTLCOLOR_ constants:
            // WM_CTLCOLORSTATIC, 0x138 - 0x132, gives 6, CTLCOLOR_STATIC.
            const int kind = static_cast<int>(message - WM_CTLCOLORMSGBOX);
            const HBRUSH brush =
                OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), kind);
            return reinterpret_cast<INT_PTR>(brush);
        }
        case WM_DESTROY: OnDestroyWindow(); return FALSE;
        default: return FALSE;
    }
}
