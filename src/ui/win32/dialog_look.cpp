/*
 * Gives a dialog its shape, transparency and painted face. InitDialogLook is meant for a window
 * that already has its final size, because the region is cut from the client rectangle at that
 * moment. The brush it returns is the one to hand to DialogCtlColor for static controls, so it
 * must live as long as they are painted. PaintDialogFace brackets its drawing with BeginPaint and
 * EndPaint and therefore belongs in WM_PAINT only.
 */
#include "ui/win32/dialog_look.h"

#include "platform/win32/win32_handles.h"

namespace {
using SetLayeredWindowAttributesFn = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
}  // namespace

void SetDialogAlpha(HWND dialog, BYTE alpha) {
    HMODULE user32 = LoadLibraryA("User32.DLL");
    if (user32 == nullptr) return;
    auto setLayered = reinterpret_cast<SetLayeredWindowAttributesFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetLayeredWindowAttributes")));
    if (setLayered != nullptr) setLayered(dialog, 0, alpha, LWA_ALPHA);
    FreeLibrary(user32);
}

HBRUSH InitDialogLook(HWND dialog, BYTE alpha, bool topmost) {
    RECT client;
    GetClientRect(dialog, &client);
    // The window system owns the region from here on.
    SetWindowRgn(
        dialog,
        CreateRoundRectRgn(client.left + 1, client.top + 1, client.right, client.bottom, 5, 5),
        FALSE);
    // The layered style must come first, as SetLayeredWindowAttributes fails on a window without
    // it.
    SetWindowLongPtrA(dialog, GWL_EXSTYLE, GetWindowLongPtrA(dialog, GWL_EXSTYLE) | WS_EX_LAYERED);
    SetDialogAlpha(dialog, alpha);
    const HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
    if (topmost) {
        BringWindowToTop(dialog);
        SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    return brush;
}

void PaintDialogFace(HWND dialog, COLORREF innerOutline, bool shortEndRows) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(dialog, &paint);
    RECT client;
    GetClientRect(dialog, &client);
    const int w = client.right;
    const int h = client.bottom;
    {
        ScopedCreatedDc canvas(CreateCompatibleDC(dc));
        ScopedGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(dc, w, h));
        ScopedSelectObject selectBitmap(canvas.Get(), bitmap.Get());
        const HDC c = canvas.Get();
        {
            ScopedGdiObject<HPEN> outer(CreatePen(PS_SOLID, 1, dialog_look::kOuterOutline));
            ScopedGdiObject<HPEN> inner(CreatePen(PS_SOLID, 1, innerOutline));
            ScopedSelectObject selectOuter(c, outer.Get());
            RoundRect(c, 1, 1, w - 1, h - 1, 5, 5);
            // Takes the outer pen's place for the second outline, one pixel further in.
            SelectObject(c, inner.Get());
            RoundRect(c, 2, 2, w - 2, h - 2, 3, 3);
        }
        // The rows fill what the inner outline encloses. LineTo leaves out its end point, so with
        // w = 200 a full row covers x 3 to 196 and a shortened one 4 to 195; with h = 100 the end
        // rows are 3 and 96.
        for (int y = 3; y <= h - 4; ++y) {
            const bool endRow = y == 3 || y == h - 4;
            const int from = shortEndRows && endRow ? 4 : 3;
            const int to = shortEndRows && endRow ? w - 4 : w - 3;
            ScopedGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, dialog_look::kFace));
            ScopedSelectObject selectPen(c, pen.Get());
            MoveToEx(c, from, y, nullptr);
            LineTo(c, to, y);
        }
        BitBlt(dc, 0, 0, w, h, c, 0, 0, SRCCOPY);
    }
    EndPaint(dialog, &paint);
}

HBRUSH DialogCtlColor(HDC dc, int ctlColor, HBRUSH staticBrush) {
    // A null brush makes the dialog procedure return FALSE, which selects the default colours.
    if (ctlColor != CTLCOLOR_STATIC) return nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    return staticBrush;
}
