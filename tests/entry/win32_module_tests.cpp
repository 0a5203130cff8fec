// What only the Windows DLL has: its resources, its export table, the code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "support/test_folder.h"
#include "tavin_version.h"

#ifndef TAVIN_LIBRARY_PATH
#error "TAVIN_LIBRARY_PATH names the built library"
#endif

namespace {

class DllTest : public testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryExA(TAVIN_LIBRARY_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override { FreeLibrary(module_); }
    HMODULE module_ = nullptr;
};

TEST(CodePageTest, AnsiCodePageIsGbk) {
    // Dialogs and message boxes show GBK text only under code page 936.
    EXPECT_EQ(GetACP(), 936u);
}

TEST_F(DllTest, StringResource101IsTheSocketsFailureText) {
    char text[128] = {0};
    ASSERT_GT(LoadStringA(module_, 101, text, sizeof text), 0);
    // "Windows 通信端口初始化失败。" in GBK, from iconv.
    EXPECT_EQ(std::string(text),
              "Windows \xcd\xa8\xd0\xc5\xb6\xcb\xbf\xda\xb3\xf5\xca\xbc\xbb\xaf\xca\xa7\xb0\xdc"
              "\xa1\xa3");
}

TEST_F(DllTest, VersionResourceIsTheProjectVersion) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(TAVIN_LIBRARY_PATH, &handle);
    ASSERT_GT(size, 0u);
    std::string data(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoA(TAVIN_LIBRARY_PATH, 0, size, &data[0]));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length));
    EXPECT_EQ(info->dwFileVersionMS, MAKELONG(TAVIN_VERSION_MINOR, TAVIN_VERSION_MAJOR));
    EXPECT_EQ(info->dwFileVersionLS, MAKELONG(TAVIN_VERSION_TWEAK, TAVIN_VERSION_PATCH));
    EXPECT_EQ(info->dwProductVersionMS, info->dwFileVersionMS);
    EXPECT_EQ(info->dwProductVersionLS, info->dwFileVersionLS);
    // The version this product has been shipped as.
    EXPECT_STREQ(TAVIN_VERSION_COMMAS, "1, 0, 4, 1");

    char* text = nullptr;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\080404b0\\FileVersion",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ(text, TAVIN_VERSION_COMMAS);
}

TEST(DllExportTest, AbmcsIsOrdinalOne) {
    HMODULE module = LoadLibraryA(TAVIN_LIBRARY_PATH);
    ASSERT_NE(module, nullptr);
    FARPROC byName = GetProcAddress(module, "Abmcs");
    FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(1));
    EXPECT_NE(byName, nullptr);
    EXPECT_EQ(byName, byOrdinal);
    EXPECT_EQ(GetProcAddress(module, "_Abmcs@8"), nullptr);
    FreeLibrary(module);
}

BOOL CALLBACK CloseDialog(HWND window, LPARAM) {
    char name[16] = {0};
    GetClassNameA(window, name, sizeof name);
    if (std::string(name) == "#32770") PostMessageA(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// A host may load the library from a folder beyond MAX_PATH with the wide call and the
// \\?\ prefix. The ANSI calls cannot name the library's file there, so it answers at once
// and touches no file, where it once worked on in a cut folder.
TEST(DeepFolderDllTest, ACopyBeyondMaxPathAnswersThatItsFilesCannotBePlaced) {
    TestFolder folder(MAX_PATH + 10);
    const std::filesystem::path copy =
        std::filesystem::path(folder.Path()) / "tavininterfaceqr.dll";
    std::filesystem::copy_file(TAVIN_LIBRARY_PATH, copy);
    HMODULE module = LoadLibraryW((L"\\\\?\\" + copy.wstring()).c_str());
    ASSERT_NE(module, nullptr) << GetLastError();
    const auto abmcs = reinterpret_cast<int(__stdcall*)(const char*, char*)>(
        reinterpret_cast<void*>(GetProcAddress(module, "Abmcs")));
    ASSERT_NE(abmcs, nullptr);
    // The message box the library shows is closed as an operator would close it (where the
    // system has no desktop it does not open at all).
    char response[4096] = {0};
    int status = 0;
    std::atomic<DWORD> caller{0};
    std::atomic<bool> done{false};
    std::thread call([&] {
        caller = GetCurrentThreadId();
        status = abmcs("7|0|OP1|||C1||||", response);
        done = true;
    });
    for (int i = 0; i < 300 && !done; ++i) {
        if (caller != 0) EnumThreadWindows(caller, CloseDialog, 0);
        Sleep(100);
    }
    call.join();
    FreeLibrary(module);
    EXPECT_EQ(status, -1);
    const auto fields = SplitFields(response);
    ASSERT_GE(fields.size(), 9u) << response;
    EXPECT_EQ(fields[0], "FN");
    EXPECT_EQ(fields[8], "读初始文件mis.ini出错");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.Path()) / "log"));
}

}  // namespace
