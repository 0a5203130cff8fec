// The code-scan and order-number dialogs.
#include <windows.h>

#include <string>

#include "core/log.h"
#include "core/operator_message.h"
#include "core/trans_record.h"
#include "resource_ids.h"
#include "ui/input_dialogs.h"
#include "ui/input_rules.h"
#include "ui/win32/dialog_base.h"
#include "ui/win32/dialog_look.h"
#include "ui/win32/edit_ex.h"

namespace {

// Both dialogs pass 200 to InitDialogLook; the order-number dialog then changes to 220 on
// WM_SHOWWINDOW.
constexpr BYTE kInitialAlpha = 200;
constexpr BYTE kShownAlpha = 220;

// An input dialog: one entry field, a check on Enter, the shared look.
class InputDialog : public DialogBase {
public:
    InputDialog(int templateId, int editId, size_t maxChars, bool shortEndRows)
        : DialogBase(templateId), editId_(editId), shortEndRows_(shortEndRows) {
        // The binding keeps the address of entry_, so the dialog object must stay in place while
        // it is in use.
        BindText(editId, &entry_, maxChars);
    }
    ~InputDialog() override {
        // Derived classes fill brush_ in OnInitDialog, but this class owns it. It is still null if
        // the dialog never got that far.
        if (brush_ != nullptr) DeleteObject(brush_);
    }
    const std::string& Entry() const { return entry_; }

protected:
    // nullptr when the entry may be taken, else the message for the cashier.
    virtual const char* Check(const std::string& entry) const = 0;

    BOOL OnInitDialog() override {
        edit_.Subclass(GetDlgItem(Hwnd(), editId_));
        return TRUE;
    }
    void OnOK() override {
        UpdateData(true);
        if (const char* message = Check(entry_)) {
            ShowMessageBox(message, kInputErrorCaption, kMbIconExclamation, Hwnd());
            SelectEntryForTheNextScan();
            return;  // the dialog stays open with the entry kept
        }
        EndDialog(Hwnd(), IDOK);
    }
    bool OnPaint() override {
        PaintDialogFace(Hwnd(), dialog_look::kInnerOutline, shortEndRows_);
        return true;
    }
    HBRUSH OnCtlColor(HDC dc, HWND, int ctlColor) override {
        return DialogCtlColor(dc, ctlColor, brush_);
    }

    HBRUSH brush_ = nullptr;
    // Destroyed with the dialog object, after DoModal has returned; its destructor tests whether
    // the window still exists.
    CEditEx edit_;

private:
    // A scanner types its digits and Enter into whatever has the focus, without looking:
    // appended to the refused entry, every later scan would be refused as well. Selected
    // whole, the entry stays in sight and the next scan or keystroke replaces it.
    void SelectEntryForTheNextScan() const {
        const HWND edit = GetDlgItem(Hwnd(), editId_);
        // The dialog manager's own way to move the focus, so its default button stays right.
        SendMessageA(Hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
        SendMessageA(edit, EM_SETSEL, 0, -1);
    }

    int editId_;
    bool shortEndRows_;
    std::string entry_;
};

class CDialogScan : public InputDialog {
public:
    CDialogScan() : InputDialog(IDD_DIALOG_SCAN, IDC_SCAN_CODE, kCodeMaxChars, false) {}

protected:
    BOOL OnInitDialog() override {
        // The base call subclasses the entry field, so an override that omits it loses the
        // highlighted frame.
        InputDialog::OnInitDialog();
        brush_ = InitDialogLook(Hwnd(), kInitialAlpha, true);
        return TRUE;
    }
    const char* Check(const std::string& entry) const override {
        return CheckScannedCode(entry.c_str());
    }
};

// The order-number dialog's base: opacity 220 and topmost each time it is shown.
class CDialogEx : public InputDialog {
public:
    using InputDialog::InputDialog;

protected:
    bool OnMessage(UINT message, WPARAM, LPARAM, INT_PTR*) override {
        if (message == WM_SHOWWINDOW) {
            // Opacity applies only to layered windows, so the style is set before the alpha. The
            // OR keeps the other extended styles.
            SetWindowLongPtrA(Hwnd(), GWL_EXSTYLE,
                              GetWindowLongPtrA(Hwnd(), GWL_EXSTYLE) | WS_EX_LAYERED);
            SetDialogAlpha(Hwnd(), kShownAlpha);
            // The two flags make Windows ignore the zero position and size; only the stacking
            // order changes.
            SetWindowPos(Hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        }
        return false;  // the dialog manager goes on as usual
    }
};

class CDlgInputOrderId : public CDialogEx {
public:
    explicit CDlgInputOrderId(int transType)
        : CDialogEx(IDD_DIALOG_ORDERID, IDC_ORDERID_EDIT, kOrderIdMaxChars, true),
          transType_(transType) {}

protected:
    BOOL OnInitDialog() override {
        InputDialog::OnInitDialog();
        SetFocus(GetDlgItem(Hwnd(), IDC_ORDERID_EDIT));
        brush_ = InitDialogLook(Hwnd(), kInitialAlpha, false);
        const TransInput input = TransTypeOf(transType_).input;
        if (input == TransInput::kRefundReference || input == TransInput::kVoidReference) {
            SetDlgItemTextA(Hwnd(), IDC_ORDERID_PROMPT, OrderIdPrompt(transType_));
        }
        return TRUE;
    }
    const char* Check(const std::string& entry) const override {
        return CheckOrderId(entry.c_str());
    }

private:
    int transType_;
};

// Runs the dialog and reduces its result to kDialogOk or kDialogCancel. The buffer is emptied
// first, so a cancelled or failed dialog leaves an empty string. With a size of 0 the buffer is
// not touched.
int RunInput(InputDialog& dialog, const char* what, char* out, size_t size) {
    if (size > 0) out[0] = '\0';
    const INT_PTR result = dialog.DoModal();
    if (result == -1) {
        WRITE_LOG("%s dialog cannot be shown, treated as cancelled", what);
        return kDialogCancel;
    }
    if (result != IDOK) return kDialogCancel;
    // A long entry is cut to fit with its terminator: with size 5, "123456" is returned as "1234".
    if (size > 0) snprintf(out, size, "%s", dialog.Entry().c_str());
    return kDialogOk;
}

}  // namespace

int RunCodeScanDialog(char* out, size_t size) {
    CDialogScan dialog;
    return RunInput(dialog, "code scan", out, size);
}

int RunOrderIdDialog(int transType, char* out, size_t size) {
    // The transaction type affects only the prompt; the check on the entry is the same for all
    // types.
    CDlgInputOrderId dialog(transType);
    return RunInput(dialog, "order number", out, size);
}
