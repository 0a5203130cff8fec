// A picture control over a dialog's static control: shows a picture from this library's
// resources or from memory. An animated GIF is cut into its frames (GifWalker); any other
// picture, and a GIF of one frame, is one frame of its own size. Load decodes each frame
// with the system's picture decoder, draws it once into bitmaps of the control's own (its
// colours, and a mask of the pixels it leaves transparent) and releases the decoder's
// objects: they belong to the loading thread's COM and outlive no Load. From then on GDI
// alone draws: a thread of the control's own plays an animation's frames onto an
// off-screen canvas with their delays, places and disposal methods, looping for ever; a
// still picture goes onto the canvas once. The control's window shows whatever the canvas
// holds.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/win32/win32_handles.h"
#include "ui/gif_walker.h"

struct IPicture;

class CPictureEx {
public:
    CPictureEx();
    ~CPictureEx();
    CPictureEx(const CPictureEx&) = delete;
    CPictureEx& operator=(const CPictureEx&) = delete;

    // Binds the control to a static control of a dialog (subclassing its window): from then
    // on the control paints the window and stops its animation when the window is
    // destroyed. Call before Load, which sizes the window to the picture. False when the
    // window is null or the control is bound already.
    bool Attach(HWND control);
    HWND Hwnd() const { return m_hWnd; }

    // Loads the resource `name` of type `type` from `module` (this library's own handle: a
    // DLL's resources are not in the process's module). A numeric name comes as
    // MAKEINTRESOURCEA(id).
    bool Load(HMODULE module, LPCSTR name, LPCSTR type);
    // Loads the picture from `size` bytes of a global memory block; the block stays the
    // caller's and is not needed after the call.
    bool Load(HGLOBAL global, DWORD size);

    // Starts showing the loaded picture: the animation thread for an animated GIF, else the
    // still picture into the canvas. False when nothing is loaded or the thread cannot start.
    bool Draw();
    // Clears the canvas to this colour and keeps it for the disposal of frames; only once a
    // picture is loaded.
    void SetBackground(COLORREF colour);
    // Ends the animation thread; the frame to be shown next is kept for a later Draw.
    void StopAnimation();
    // Stops the animation and releases every picture, frame and canvas: back to empty.
    void Clear();

    // What was loaded, for the dialog and for diagnostics: the frames drawn at the load (one
    // for a still picture).
    bool IsReady() const { return m_ready; }
    size_t FrameCount() const { return m_frames.size(); }
    SIZE PictureSize() const { return m_size; }

private:
    struct GifFrame {
        int width = 0;
        int height = 0;
        int left = 0;
        int top = 0;
        int stripLeft = 0;      // where its pixels begin in the frame strips
        uint32_t delay = 0;     // hundredths of a second; all ones without a control block
        uint32_t disposal = 0;  // 0 to 7
    };

    // A memory device context with a bitmap of its own selected into it.
    class MemoryCanvas {
    public:
        MemoryCanvas() = default;
        ~MemoryCanvas() { Reset(); }
        MemoryCanvas(const MemoryCanvas&) = delete;
        MemoryCanvas& operator=(const MemoryCanvas&) = delete;

        // A bitmap in the colours of `compatibleWith`, or of one bit per pixel.
        bool Create(HDC compatibleWith, int width, int height);
        bool CreateMonochrome(HDC compatibleWith, int width, int height);
        void Reset();
        HDC Dc() const { return m_dc; }
        explicit operator bool() const { return m_dc != nullptr; }

    private:
        bool Select(HDC compatibleWith, HBITMAP bitmap);

        HDC m_dc = nullptr;
        HBITMAP m_bitmap = nullptr;
        HGDIOBJ m_replaced = nullptr;
    };

    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static unsigned __stdcall ThreadProc(void* self);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnPaint();
    void Detach();

    bool DecodeWhole(HGLOBAL global, DWORD size, std::vector<IPicture*>* pictures);
    void AppendFrame(const GifFrameBytes& bytes, std::vector<IPicture*>* pictures);
    bool CreateCanvas();
    bool RenderFrames(const std::vector<IPicture*>& pictures);
    bool DrawFrame(const GifFrame& frame);
    void FillCanvas(const RECT& rect, COLORREF colour);
    void AnimationLoop();
    void DisposeFrame(const GifFrame& frame);
    void WaitForThread();

    HWND m_hWnd = nullptr;
    WNDPROC m_previousProcedure = nullptr;

    SIZE m_size = {0, 0};
    COLORREF m_background = RGB(255, 255, 255);
    std::vector<GifFrame> m_frames;
    size_t m_current = 0;
    bool m_isGif = false;
    bool m_ready = false;
    MemoryCanvas m_canvas;
    MemoryCanvas m_saveArea;
    // Every frame side by side, as drawn at the load: its colours with the transparent
    // pixels black, and its mask, white where it is transparent.
    MemoryCanvas m_frameColours;
    MemoryCanvas m_frameMasks;

    AutoCloseHandle m_thread;
    AutoCloseHandle m_wakeEvent;
    std::atomic<bool> m_stopRequest{false};
    // Every use of the canvas, the save area and the frame strips, on either thread, holds
    // this lock.
    CRITICAL_SECTION m_canvasLock;
};
