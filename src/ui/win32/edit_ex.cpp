#include "ui/win32/edit_ex.h"

#include "platform/win32/win32_handles.h"
#include "ui/win32/dialog_look.h"
#include "ui/win32/window_guard.h"

namespace {
constexpr char kSelfProperty[] = "TavinEditEx";

void Outline(HDC dc, const RECT& r, COLORREF colour) {
    ScopedGdiObject<HBRUSH> brush(CreateSolidBrush(colour));
    FrameRect(dc, &r, brush.Get());
}
}  // namespace

CEditEx::~CEditEx() {
    // The window may be destroyed before this object, in which case there is no procedure to
    // restore.
    if (hwnd_ != nullptr && IsWindow(hwnd_)) {
        SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
        RemovePropA(hwnd_, kSelfProperty);
    }
}

void CEditEx::Subclass(HWND edit) {
    hwnd_ = edit;
    // The property goes in before the procedure is swapped: Procedure sends messages without it to
    // DefWindowProcA, bypassing the edit control's own handling.
    SetPropA(edit, kSelfProperty, this);
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Procedure)));
}

LRESULT CALLBACK CEditEx::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CEditEx*>(GetPropA(hwnd, kSelfProperty));
    if (self == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    return GuardMessage(GetParent(hwnd), "edit", message, LRESULT{0},
                        [&] { return self->Handle(message, wParam, lParam); });
}

LRESULT CEditEx::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    const auto standard = [&] {
        return CallWindowProcA(original_, hwnd_, message, wParam, lParam);
    };
    switch (message) {
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            m_bHasFocus = m_bHighlight = message == WM_SETFOCUS;
            const LRESULT result = standard();
            InvalidateRect(hwnd_, nullptr, TRUE);
            return result;
        }
        case WM_MOUSEMOVE: {
            const LRESULT result = standard();
            if (GetCapture() != hwnd_) {
                m_bHighlight = true;
                // With the capture held, moves outside the field still arrive here, which is how
                // the pointer's leaving is noticed.
                SetCapture(hwnd_);
                DrawFrame();
            } else {
                RECT client;
                GetClientRect(hwnd_, &client);
                // Captured coordinates can be negative, so each half is read as signed: 0xFFFF
                // becomes -1, not 65535.
                const POINT at{static_cast<short>(LOWORD(lParam)),
                               static_cast<short>(HIWORD(lParam))};
                if (!PtInRect(&client, at)) {
                    m_bHighlight = false;
                    DrawFrame();
                    ReleaseCapture();
                }
            }
            return result;
        }
        // Reports the background as erased, so it is not filled before the control paints.
        case WM_ERASEBKGND: return TRUE;
        case WM_PAINT: {
            const LRESULT result = standard();
            DrawFrame();
            return result;
        }
        default: return standard();
    }
}

// The rings lie on the field's own border and on the dialog face around it, outside the
// field's client area: they are drawn through the dialog's context, in its coordinates, as
// a field that paints with its parent's clipping would draw them.
void CEditEx::DrawFrame() {
    const HWND dialog = GetParent(hwnd_);
    ScopedWindowDc window(dialog);
    const HDC dc = window.Get();
    if (dc == nullptr) return;
    RECT r;
    GetClientRect(hwnd_, &r);
    // The RECT is passed as two points. A 100 by 20 client area at (10, 10) becomes 10, 10, 110,
    // 30, and the three rings then start at 9, 8 and 7.
    MapWindowPoints(hwnd_, dialog, reinterpret_cast<POINT*>(&r), 2);
    InflateRect(&r, 1, 1);
    Outline(dc, r, dialog_look::kOuterOutline);
    {
        ScopedGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, dialog_look::kLightEdge));
        ScopedSelectObject select(dc, pen.Get());
        MoveToEx(dc, r.left, r.top, nullptr);
        LineTo(dc, r.right, r.top);
        // FrameRect leaves out the right and bottom edges, so the ring's last column is right - 1.
        MoveToEx(dc, r.right - 1, r.top, nullptr);
        LineTo(dc, r.right - 1, r.bottom);
    }
    InflateRect(&r, 1, 1);
    Outline(dc, r, dialog_look::kDarkRing);
    InflateRect(&r, 1, 1);
    Outline(dc, r, m_bHighlight ? dialog_look::kOuterOutline : dialog_look::kDarkRing);
}
