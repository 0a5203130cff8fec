// The look the three dialogs share: a rounded, partly transparent, topmost popup with a
// charcoal face inside two grey outlines, and white static texts.
#pragma once

#include <windows.h>

namespace dialog_look {
constexpr COLORREF kFace = RGB(27, 27, 27);
constexpr COLORREF kOuterOutline = RGB(105, 105, 105);
constexpr COLORREF kInnerOutline = RGB(128, 128, 128);
constexpr COLORREF kProgressInnerOutline = RGB(130, 130, 130);
constexpr COLORREF kDarkRing = RGB(37, 37, 37);
constexpr COLORREF kLightEdge = RGB(207, 207, 207);
}  // namespace dialog_look

// Region with 5x5 rounded corners, layered at `alpha`, the white static brush (returned,
// owned by the caller), and, with `topmost`, brought to the top and made topmost.
HBRUSH InitDialogLook(HWND dialog, BYTE alpha, bool topmost);

// Layered at `alpha` (SetLayeredWindowAttributes, in every Windows since 2000).
void SetDialogAlpha(HWND dialog, BYTE alpha);

// The WM_PAINT handler: outlines and face on an off-screen canvas, copied in one transfer.
// With shortEndRows the first and last face rows stop one pixel short at each end.
void PaintDialogFace(HWND dialog, COLORREF innerOutline, bool shortEndRows);

// The static-control colour rule: transparent white text on the static brush; nullptr for
// every other control (the system's colours).
HBRUSH DialogCtlColor(HDC dc, int ctlColor, HBRUSH staticBrush);
