// The Win32 owners give back what they hold when their scope ends.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/win32_handles.h"

namespace {

TEST(Win32HandlesTest, AutoCloseHandleClosesOnScopeEnd) {
    HANDLE raw = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // A null handle would make the last check pass without any close having taken place.
    ASSERT_NE(raw, nullptr);
    {
        // The raw value is kept beside the owner so that the handle can still be queried once the
        // owner is gone.
        AutoCloseHandle owner(raw);
        DWORD flags = 0;
        EXPECT_TRUE(owner.Valid());
        EXPECT_TRUE(GetHandleInformation(raw, &flags));
    }
    DWORD flags = 0;
    // The query fails for a closed handle. Create no handle between the scope's end and this line,
    // as Windows may give the same value out again.
    EXPECT_FALSE(GetHandleInformation(raw, &flags));
}

TEST(Win32HandlesTest, AutoCloseHandleHoldsNothingForEitherFailureValue) {
    // CreateFile fails with INVALID_HANDLE_VALUE, CreateEvent with null: neither is closed.
    EXPECT_FALSE(AutoCloseHandle(INVALID_HANDLE_VALUE).Valid());
    EXPECT_FALSE(AutoCloseHandle(nullptr).Valid());
    AutoCloseHandle owner(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HANDLE first = owner.Get();
    // The new event is created before Reset closes the old one, so both exist for a moment and
    // can't share a value. That makes the check of the first handle meaningful.
    owner.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(first, &flags));
    EXPECT_TRUE(GetHandleInformation(owner.Get(), &flags));
}

TEST(Win32HandlesTest, GdiObjectAndDeviceContextAreDeleted) {
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(brush, nullptr);
    ASSERT_NE(dc, nullptr);
    {
        // The brush's owner is declared first, so it goes last, after the device context.
        ScopedGdiObject<HBRUSH> ownedBrush(brush);
        ScopedCreatedDc ownedDc(dc);
        // A new device context already has a stock brush selected; this is what must be back after
        // the inner scope.
        const HGDIOBJ before = GetCurrentObject(dc, OBJ_BRUSH);
        {
            ScopedSelectObject selected(dc, brush);
            EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
        }
        // Put back before the brush is deleted, as the system requires.
        EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), before);
        EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));
    }
    // GetObjectType returns 0 for a handle that no longer names an object.
    EXPECT_EQ(GetObjectType(brush), 0u);
    EXPECT_EQ(GetObjectType(dc), 0u);
}

TEST(Win32HandlesTest, ReleasedGdiObjectIsKept) {
    HRGN region = CreateRectRgn(0, 0, 5, 5);
    {
        ScopedGdiObject<HRGN> owner(region);
        EXPECT_EQ(owner.Release(), region);
    }
    EXPECT_EQ(GetObjectType(region), static_cast<DWORD>(OBJ_REGION));
    // After Release() the owner deletes nothing, so the region is the test's own to delete.
    DeleteObject(region);
}

}  // namespace
