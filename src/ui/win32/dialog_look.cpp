#include "ui/win32/dialog_look.h"

#include "platform/win32/win32_handles.h"

void SetDialogAlpha(HWND dialog, BYTE alpha) {
    SetLayeredWindowAttributes(dialog, 0, alpha, LWA_ALPHA);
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
            SelectObject(c, inner.Get());
            RoundRect(c, 2, 2, w - 2, h - 2, 3, 3);
        }
        // The face fills the inner outline, from (3, 3) to (w - 4, h - 4), in one colour;
        // short end rows leave the four corner pixels to the outlines' rounded corners.
        ScopedGdiObject<HBRUSH> face(CreateSolidBrush(dialog_look::kFace));
        const int inset = shortEndRows ? 1 : 0;
        const RECT rows{3 + inset, 3, w - 3 - inset, h - 3};
        FillRect(c, &rows, face.Get());
        if (shortEndRows) {
            const RECT middle{3, 4, w - 3, h - 4};
            FillRect(c, &middle, face.Get());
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
