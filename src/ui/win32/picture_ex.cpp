#include "ui/win32/picture_ex.h"

#include <ocidl.h>
#include <olectl.h>
#include <process.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "ui/win32/window_guard.h"

namespace {

constexpr char kSelfProperty[] = "TavinPictureEx";

// How long StopAnimation waits for the thread before it says so in the trace. The thread
// only ever waits on the wake event, which StopAnimation has set, so it ends within one
// frame's drawing; a thread still running after this long is stuck in GDI.
constexpr DWORD kStopWaitMs = 5000;

// Frames of a few hundredths of a second would make the thread spin; the usual players
// stretch them to a tenth.
constexpr uint32_t kShortestDelay = 5;
constexpr DWORD kShortDelayWaitMs = 100;

// Debug trace only: these texts are for the developer's debugger, not for the log file.
void Trace(const char* text) {
    OutputDebugStringA(text);
}

class ScopedCanvasLock {
public:
    explicit ScopedCanvasLock(CRITICAL_SECTION* lock) : m_lock(lock) { EnterCriticalSection(lock); }
    ~ScopedCanvasLock() { LeaveCriticalSection(m_lock); }
    ScopedCanvasLock(const ScopedCanvasLock&) = delete;
    ScopedCanvasLock& operator=(const ScopedCanvasLock&) = delete;

private:
    CRITICAL_SECTION* m_lock;
};

// The decoder of some systems creates its image codecs through COM; the host's thread may
// not have COM started. A thread already in another apartment keeps it. The decoder's
// objects are all released before it ends.
class ScopedComInit {
public:
    ScopedComInit() : m_result(CoInitialize(nullptr)) {}
    ~ScopedComInit() {
        if (SUCCEEDED(m_result)) CoUninitialize();
    }
    ScopedComInit(const ScopedComInit&) = delete;
    ScopedComInit& operator=(const ScopedComInit&) = delete;

private:
    HRESULT m_result;
};

// Decodes a whole picture held in a global memory block. The stream frees the block on
// its release when `streamOwnsBlock`.
IPicture* DecodePicture(HGLOBAL global, DWORD size, bool streamOwnsBlock) {
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(global, streamOwnsBlock ? TRUE : FALSE, &stream))) {
        if (streamOwnsBlock) GlobalFree(global);
        return nullptr;
    }
    IPicture* picture = nullptr;
    const HRESULT decoded = OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture,
                                           reinterpret_cast<void**>(&picture));
    stream->Release();
    return SUCCEEDED(decoded) ? picture : nullptr;
}

// The decoder's pictures of one load, released when the load is done with them.
class DecodedPictures {
public:
    DecodedPictures() = default;
    ~DecodedPictures() {
        for (IPicture* picture : m_pictures) picture->Release();
    }
    DecodedPictures(const DecodedPictures&) = delete;
    DecodedPictures& operator=(const DecodedPictures&) = delete;

    std::vector<IPicture*>* List() { return &m_pictures; }

private:
    std::vector<IPicture*> m_pictures;
};

// The whole picture into the rectangle, stretched to it.
void RenderPicture(IPicture* picture, HDC dc, int left, int top, int width, int height) {
    OLE_XSIZE_HIMETRIC pictureWidth = 0;
    OLE_YSIZE_HIMETRIC pictureHeight = 0;
    picture->get_Width(&pictureWidth);
    picture->get_Height(&pictureHeight);
    // HIMETRIC runs upwards: start at the picture's top and go down by its height.
    picture->Render(dc, left, top, width, height, 0, pictureHeight, pictureWidth, -pictureHeight,
                    nullptr);
}

}  // namespace

bool CPictureEx::MemoryCanvas::Create(HDC compatibleWith, int width, int height) {
    Reset();
    return Select(compatibleWith, CreateCompatibleBitmap(compatibleWith, width, height));
}

bool CPictureEx::MemoryCanvas::CreateMonochrome(HDC compatibleWith, int width, int height) {
    Reset();
    return Select(compatibleWith, CreateBitmap(width, height, 1, 1, nullptr));
}

bool CPictureEx::MemoryCanvas::Select(HDC compatibleWith, HBITMAP bitmap) {
    m_bitmap = bitmap;
    m_dc = m_bitmap != nullptr ? CreateCompatibleDC(compatibleWith) : nullptr;
    if (m_dc == nullptr) {
        Reset();
        return false;
    }
    m_replaced = SelectObject(m_dc, m_bitmap);
    return true;
}

void CPictureEx::MemoryCanvas::Reset() {
    // The bitmap must be out of the context before either can go.
    if (m_dc != nullptr && m_replaced != nullptr) SelectObject(m_dc, m_replaced);
    if (m_bitmap != nullptr) DeleteObject(m_bitmap);
    if (m_dc != nullptr) DeleteDC(m_dc);
    m_dc = nullptr;
    m_bitmap = nullptr;
    m_replaced = nullptr;
}

CPictureEx::CPictureEx() : m_wakeEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    InitializeCriticalSection(&m_canvasLock);
}

CPictureEx::~CPictureEx() {
    Clear();
    Detach();
    DeleteCriticalSection(&m_canvasLock);
}

bool CPictureEx::Attach(HWND control) {
    if (control == nullptr || m_hWnd != nullptr) return false;
    if (!SetPropA(control, kSelfProperty, this)) return false;
    m_hWnd = control;
    m_previousProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Procedure)));
    return true;
}

void CPictureEx::Detach() {
    if (m_hWnd == nullptr) return;
    // Only put the old procedure back if nobody has subclassed the window after us.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC)) == Procedure) {
        SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProcedure));
    }
    RemovePropA(m_hWnd, kSelfProperty);
    m_hWnd = nullptr;
}

LRESULT CALLBACK CPictureEx::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CPictureEx*>(GetPropA(hwnd, kSelfProperty));
    if (self == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    return GuardMessage(GetParent(hwnd), "picture", message, LRESULT{0},
                        [&] { return self->OnMessage(message, wParam, lParam); });
}

LRESULT CPictureEx::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND hwnd = m_hWnd;
    const WNDPROC previous = m_previousProcedure;
    switch (message) {
        case WM_PAINT:
            if (!m_ready) break;
            OnPaint();
            return 0;
        case WM_DESTROY:
            // The thread draws into the window: it must be gone before the window is.
            StopAnimation();
            break;
        case WM_NCDESTROY: {
            const LRESULT result = CallWindowProcA(previous, hwnd, message, wParam, lParam);
            Detach();
            return result;
        }
        default: break;
    }
    return CallWindowProcA(previous, hwnd, message, wParam, lParam);
}

void CPictureEx::OnPaint() {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(m_hWnd, &paint);
    if (dc != nullptr) {
        ScopedCanvasLock lock(&m_canvasLock);
        BitBlt(dc, 0, 0, m_size.cx, m_size.cy, m_canvas.Dc(), 0, 0, SRCCOPY);
    }
    EndPaint(m_hWnd, &paint);
}

bool CPictureEx::Load(HMODULE module, LPCSTR name, LPCSTR type) {
    // A failed load leaves the control empty, whichever step fails.
    Clear();
    const HRSRC found = FindResourceA(module, name, type);
    const HGLOBAL resource = found != nullptr ? LoadResource(module, found) : nullptr;
    if (resource == nullptr) {
        char text[160];
        if (IS_INTRESOURCE(name)) {
            std::snprintf(text, sizeof text, "Load (resource): Error loading resource %u\n",
                          static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name)));
        } else {
            std::snprintf(text, sizeof text, "Load (resource): Error loading resource %s\n", name);
        }
        Trace(text);
        return false;
    }
    const DWORD size = SizeofResource(module, found);
    const HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE | GMEM_NODISCARD, size);
    if (global == nullptr) {
        Trace("Load (resource): Error allocating memory\n");
        FreeResource(resource);
        return false;
    }
    void* to = GlobalLock(global);
    const void* from = LockResource(resource);
    if (to == nullptr || from == nullptr) {
        Trace("Load (resource): Error locking memory\n");
        if (to != nullptr) GlobalUnlock(global);
        GlobalFree(global);
        FreeResource(resource);
        return false;
    }
    std::memcpy(to, from, size);
    FreeResource(resource);
    GlobalUnlock(global);
    const bool loaded = Load(global, size);
    GlobalFree(global);
    return loaded;
}

bool CPictureEx::Load(HGLOBAL global, DWORD size) {
    Clear();
    const auto* data = static_cast<const uint8_t*>(GlobalLock(global));
    if (data == nullptr) {
        Trace("Load: Error locking memory\n");
        return false;
    }
    ScopedComInit com;
    DecodedPictures pictures;  // released before COM ends
    GifWalker walker(data, size);
    const bool gif = walker.IsGif();
    int frames = 0;
    if (gif) {
        m_isGif = true;
        uint8_t red = 0, green = 0, blue = 0;
        if (walker.BackgroundColour(&red, &green, &blue)) m_background = RGB(red, green, blue);
        m_size.cx = walker.ScreenWidth();
        m_size.cy = walker.ScreenHeight();
        frames = walker.CountFrames();
        if (frames > 1) {
            GifFrameBytes frame;
            while (walker.ExtractFrame(&frame)) AppendFrame(frame, pictures.List());
        }
    }
    GlobalUnlock(global);

    bool decoded = false;
    if (!gif || frames == 1) {
        decoded = DecodeWhole(global, size, pictures.List());
    } else {
        decoded = !m_frames.empty();
    }
    // A failed load leaves the control empty.
    if (!decoded || !CreateCanvas() || !RenderFrames(*pictures.List())) {
        Clear();
        return false;
    }
    return true;
}

// Plain text frames are counted by the walk but not played: the decoder has no image to
// make of them, and their delay would only hold the previous frame longer.
void CPictureEx::AppendFrame(const GifFrameBytes& bytes, std::vector<IPicture*>* pictures) {
    if (bytes.plainText) return;
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.bytes.size());
    if (block == nullptr) return;
    void* to = GlobalLock(block);
    if (to == nullptr) {
        GlobalFree(block);
        return;
    }
    std::memcpy(to, bytes.bytes.data(), bytes.bytes.size());
    GlobalUnlock(block);
    IPicture* picture =
        DecodePicture(block, static_cast<DWORD>(bytes.bytes.size()), /*streamOwnsBlock=*/true);
    if (picture == nullptr) return;
    pictures->push_back(picture);
    GifFrame frame;
    frame.left = bytes.left;
    frame.top = bytes.top;
    frame.width = bytes.width;
    frame.height = bytes.height;
    frame.delay = bytes.delay;
    frame.disposal = bytes.disposal;
    m_frames.push_back(frame);
}

// A still picture: one frame that fills the picture.
bool CPictureEx::DecodeWhole(HGLOBAL global, DWORD size, std::vector<IPicture*>* pictures) {
    IPicture* picture = DecodePicture(global, size, /*streamOwnsBlock=*/false);
    if (picture == nullptr) return false;
    pictures->push_back(picture);
    // A GIF keeps its logical screen; any other picture brings its size in HIMETRIC units.
    if (!m_isGif) {
        OLE_XSIZE_HIMETRIC width = 0;
        OLE_YSIZE_HIMETRIC height = 0;
        picture->get_Width(&width);
        picture->get_Height(&height);
        ScopedWindowDc window(m_hWnd);
        if (window.Get() == nullptr) return false;
        constexpr int kHimetricPerInch = 2540;
        m_size.cx = MulDiv(width, GetDeviceCaps(window.Get(), LOGPIXELSX), kHimetricPerInch);
        m_size.cy = MulDiv(height, GetDeviceCaps(window.Get(), LOGPIXELSY), kHimetricPerInch);
    }
    GifFrame frame;
    frame.width = m_size.cx;
    frame.height = m_size.cy;
    m_frames.push_back(frame);
    return true;
}

bool CPictureEx::CreateCanvas() {
    if (m_hWnd == nullptr) return false;
    SetWindowPos(m_hWnd, nullptr, 0, 0, m_size.cx, m_size.cy, SWP_NOMOVE | SWP_NOZORDER);
    ScopedWindowDc window(m_hWnd);
    if (window.Get() == nullptr) return false;
    ScopedCanvasLock lock(&m_canvasLock);
    if (!m_canvas.Create(window.Get(), m_size.cx, m_size.cy)) return false;
    // Until the dialog sets its own colour the canvas looks like any other control.
    m_background = GetSysColor(COLOR_BTNFACE);
    const RECT all = {0, 0, m_size.cx, m_size.cy};
    FillRect(m_canvas.Dc(), &all, reinterpret_cast<HBRUSH>(COLOR_MENU + 1));
    m_ready = true;
    return true;
}

bool CPictureEx::Draw() {
    if (!m_ready) {
        Trace("Call one of the CPictureEx::Load() member functions before calling Draw()\n");
        return false;
    }
    if (m_isGif && m_frames.size() > 1) {
        // A second thread on the same canvas would play every frame twice.
        if (m_thread.Valid()) return true;
        const uintptr_t thread =
            _beginthreadex(nullptr, 0, ThreadProc, this, CREATE_SUSPENDED, nullptr);
        if (thread == 0) {
            Trace("Draw: Couldn't start a GIF animation thread\n");
            return false;
        }
        m_thread.Reset(reinterpret_cast<HANDLE>(thread));
        ResumeThread(m_thread.Get());
        return true;
    }
    // A still picture; or the one frame of an animation whose other frames could not be
    // decoded, in its own place.
    const bool drawn = DrawFrame(m_frames.front());
    if (drawn) InvalidateRect(m_hWnd, nullptr, FALSE);
    return drawn;
}

// Every frame is drawn once, here on the loading thread, into the strips: over black for
// its colours, and once more over white. Where the two drawings differ, the decoder left
// the background showing: that is the mask.
bool CPictureEx::RenderFrames(const std::vector<IPicture*>& pictures) {
    int width = 0;
    int height = 1;
    for (GifFrame& frame : m_frames) {
        frame.stripLeft = width;
        width += frame.width;
        height = std::max(height, frame.height);
    }
    width = std::max(width, 1);
    ScopedWindowDc window(m_hWnd);
    if (window.Get() == nullptr) return false;
    MemoryCanvas overWhite;
    ScopedCanvasLock lock(&m_canvasLock);
    if (!overWhite.Create(window.Get(), width, height) ||
        !m_frameColours.Create(window.Get(), width, height) ||
        !m_frameMasks.CreateMonochrome(window.Get(), width, height)) {
        return false;
    }
    const RECT strip = {0, 0, width, height};
    FillRect(overWhite.Dc(), &strip, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FillRect(m_frameColours.Dc(), &strip, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    for (size_t i = 0; i < m_frames.size(); ++i) {
        const GifFrame& frame = m_frames[i];
        RenderPicture(pictures[i], overWhite.Dc(), frame.stripLeft, 0, frame.width, frame.height);
        RenderPicture(pictures[i], m_frameColours.Dc(), frame.stripLeft, 0, frame.width,
                      frame.height);
    }
    // The difference is white where the frame is transparent and black wherever it has a
    // pixel of its own; to one bit per pixel, white (the source's background) becomes 1.
    BitBlt(overWhite.Dc(), 0, 0, width, height, m_frameColours.Dc(), 0, 0, SRCINVERT);
    SetBkColor(overWhite.Dc(), RGB(255, 255, 255));
    BitBlt(m_frameMasks.Dc(), 0, 0, width, height, overWhite.Dc(), 0, 0, SRCCOPY);
    return true;
}

// The frame's own pixels onto the canvas in its place, as the decoder draws a picture with
// transparent pixels: the mask clears them (and keeps the rest), the colours fill them in.
bool CPictureEx::DrawFrame(const GifFrame& frame) {
    ScopedCanvasLock lock(&m_canvasLock);
    if (!m_canvas || !m_frameColours) return false;
    const HDC canvas = m_canvas.Dc();
    // One bit per pixel goes onto colour as the text colour for 0, the background for 1.
    SetTextColor(canvas, RGB(0, 0, 0));
    SetBkColor(canvas, RGB(255, 255, 255));
    return BitBlt(canvas, frame.left, frame.top, frame.width, frame.height, m_frameMasks.Dc(),
                  frame.stripLeft, 0, SRCAND) &&
           BitBlt(canvas, frame.left, frame.top, frame.width, frame.height, m_frameColours.Dc(),
                  frame.stripLeft, 0, SRCPAINT);
}

void CPictureEx::FillCanvas(const RECT& rect, COLORREF colour) {
    ScopedGdiObject<HBRUSH> brush(CreateSolidBrush(colour));
    if (brush.Get() == nullptr) return;
    ScopedCanvasLock lock(&m_canvasLock);
    if (m_canvas) FillRect(m_canvas.Dc(), &rect, brush.Get());
}

void CPictureEx::SetBackground(COLORREF colour) {
    if (!m_ready) return;
    ScopedCanvasLock lock(&m_canvasLock);
    m_background = colour;
    FillCanvas(RECT{0, 0, m_size.cx, m_size.cy}, colour);
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

// The animation only decorates the dialog: whatever ends it must not end the process.
unsigned __stdcall CPictureEx::ThreadProc(void* self) {
    try {
        static_cast<CPictureEx*>(self)->AnimationLoop();
    } catch (...) {
        try {
            WRITE_LOG("GIF animation thread: an exception ended the animation");
        } catch (...) {
            Trace("GIF animation thread: an exception ended the animation\n");
        }
    }
    return 0;
}

void CPictureEx::AnimationLoop() {
    DisposeFrame(m_frames[m_current]);
    while (!m_stopRequest) {
        const GifFrame& frame = m_frames[m_current];
        if (frame.disposal == 3) {
            ScopedCanvasLock lock(&m_canvasLock);
            if (m_saveArea.Create(m_canvas.Dc(), frame.width, frame.height)) {
                BitBlt(m_saveArea.Dc(), 0, 0, frame.width, frame.height, m_canvas.Dc(), frame.left,
                       frame.top, SRCCOPY);
            }
        }
        if (DrawFrame(frame)) {
            InvalidateRect(m_hWnd, nullptr, FALSE);
        }
        if (m_stopRequest) break;
        // 32-bit arithmetic on purpose: without a control block the all-ones delay comes to
        // about 49.7 days, which holds the frame until the animation is stopped.
        const DWORD wait = frame.delay < kShortestDelay ? kShortDelayWaitMs : frame.delay * 10u;
        WaitForSingleObject(m_wakeEvent.Get(), wait);
        if (m_stopRequest) break;
        DisposeFrame(frame);
        if (++m_current >= m_frames.size()) {
            m_current = 0;
            FillCanvas(RECT{0, 0, m_size.cx, m_size.cy}, m_background);
        }
    }
}

void CPictureEx::DisposeFrame(const GifFrame& frame) {
    const RECT area = {frame.left, frame.top, frame.left + frame.width, frame.top + frame.height};
    ScopedCanvasLock lock(&m_canvasLock);
    if (frame.disposal == 2) {
        FillCanvas(area, m_background);
    } else if (frame.disposal == 3 && m_saveArea) {
        BitBlt(m_canvas.Dc(), frame.left, frame.top, frame.width, frame.height, m_saveArea.Dc(), 0,
               0, SRCCOPY);
        m_saveArea.Reset();
    }
}

void CPictureEx::StopAnimation() {
    m_stopRequest = true;
    SetEvent(m_wakeEvent.Get());
    if (m_thread.Valid()) {
        WaitForThread();
        m_thread.Reset();
    }
    ResetEvent(m_wakeEvent.Get());
    m_stopRequest = false;
}

// The thread uses this object to its last instruction, so the control is never released
// while it runs: after the bounded wait, say so and wait on. The thread's only blocking
// wait is the wake event, which is set, so a longer wait means a decoder stuck in Render;
// giving up on it would leave it drawing into freed memory.
void CPictureEx::WaitForThread() {
    if (WaitForSingleObject(m_thread.Get(), kStopWaitMs) == WAIT_OBJECT_0) return;
    Trace("StopAnimation: the animation thread did not end within 5000 ms; waiting on\n");
    WaitForSingleObject(m_thread.Get(), INFINITE);
}

void CPictureEx::Clear() {
    StopAnimation();
    m_frames.clear();
    {
        ScopedCanvasLock lock(&m_canvasLock);
        m_canvas.Reset();
        m_saveArea.Reset();
        m_frameColours.Reset();
        m_frameMasks.Reset();
    }
    m_size = SIZE{0, 0};
    m_current = 0;
    m_isGif = false;
    m_ready = false;
    m_background = RGB(255, 255, 255);
}
