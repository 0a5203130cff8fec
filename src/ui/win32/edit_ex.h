// The entry field of the input dialogs: a subclassed edit control with a three-ring frame
// whose outer ring is lit while the pointer is over it or while it has the focus.
#pragma once

#include <windows.h>

class CEditEx {
public:
    CEditEx() = default;
    ~CEditEx();
    CEditEx(const CEditEx&) = delete;
    CEditEx& operator=(const CEditEx&) = delete;

    // Takes over the dialog's edit control.
    void Subclass(HWND edit);
    bool Highlighted() const { return m_bHighlight; }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void DrawFrame();

    HWND hwnd_ = nullptr;
    WNDPROC original_ = nullptr;
    bool m_bHasFocus = false;
    bool m_bHighlight = false;
};
