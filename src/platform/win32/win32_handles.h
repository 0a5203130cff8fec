// Owners of Win32 handles, GDI objects and device contexts: each releases what it holds
// the way the system asks for, on every way out of a scope.
#pragma once

#include <windows.h>

// A kernel handle (file, COM port, thread, event) closed with CloseHandle. Both null and
// INVALID_HANDLE_VALUE mean "nothing held", as the system's functions return either.
class AutoCloseHandle {
public:
    AutoCloseHandle() = default;
    explicit AutoCloseHandle(HANDLE handle) : handle_(handle) {}
    ~AutoCloseHandle() { Reset(); }
    AutoCloseHandle(const AutoCloseHandle&) = delete;
    AutoCloseHandle& operator=(const AutoCloseHandle&) = delete;

    bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    void Reset(HANDLE handle = nullptr) {
        if (Valid()) CloseHandle(handle_);
        handle_ = handle;
    }
    // Hands the handle over to a caller who closes it.
    HANDLE Release() {
        const HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }

private:
    HANDLE handle_ = nullptr;
};

// A GDI object (brush, pen, font, bitmap, region) deleted with DeleteObject.
template <typename T>
class ScopedGdiObject {
public:
    explicit ScopedGdiObject(T object = nullptr) : object_(object) {}
    ~ScopedGdiObject() {
        if (object_ != nullptr) DeleteObject(object_);
    }
    ScopedGdiObject(const ScopedGdiObject&) = delete;
    ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;

    T Get() const { return object_; }
    void Reset(T object = nullptr) {
        if (object_ != nullptr) DeleteObject(object_);
        object_ = object;
    }
    // Gives the object up, to a window that takes it over (SetWindowRgn, for one).
    T Release() {
        T object = object_;
        object_ = nullptr;
        return object;
    }

private:
    T object_;
};

// Selects an object into a device context and puts the previous one back: an object must
// be out of every context before it can be deleted.
class ScopedSelectObject {
public:
    ScopedSelectObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~ScopedSelectObject() {
        if (previous_ != nullptr && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
    }
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A device context made with CreateDC or CreateCompatibleDC, deleted with DeleteDC.
class ScopedCreatedDc {
public:
    explicit ScopedCreatedDc(HDC dc) : dc_(dc) {}
    ~ScopedCreatedDc() {
        if (dc_ != nullptr) DeleteDC(dc_);
    }
    ScopedCreatedDc(const ScopedCreatedDc&) = delete;
    ScopedCreatedDc& operator=(const ScopedCreatedDc&) = delete;

    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

// A window's device context from GetDC, given back with ReleaseDC.
class ScopedWindowDc {
public:
    explicit ScopedWindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~ScopedWindowDc() {
        if (dc_ != nullptr) ReleaseDC(window_, dc_);
    }
    ScopedWindowDc(const ScopedWindowDc&) = delete;
    ScopedWindowDc& operator=(const ScopedWindowDc&) = delete;

    HDC Get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};
