/* A stand-in for the PIN pad library, for tests only (never shipped). Every call is
   recorded in "calls.txt" in the library's own folder, one line:
     port=<port> baud=<n> reserved=<n> length=<n> frame=<hex>
   and it answers what "result.txt" there says (0 when there is none); on 0 it leaves the
   two bytes "OK" in the buffer. Built without TAVIN_DOUBLE_ENTRY it has no entry point. */
#ifndef _WIN32
#define _GNU_SOURCE /* dladdr */
#endif
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#define DOUBLE_EXPORT __declspec(dllexport)
#define DOUBLE_CALL __stdcall
#else
#include <dlfcn.h>
#define DOUBLE_EXPORT __attribute__((visibility("default")))
#define DOUBLE_CALL
#endif

static void OwnFolderFile(char* out, size_t size, const char* name) {
    char path[1024] = "";
#ifdef _WIN32
    HMODULE self = NULL;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        (LPCSTR)(void*)OwnFolderFile, &self);
    GetModuleFileNameA(self, path, sizeof path);
    char* cut = strrchr(path, '\\');
#else
    Dl_info info;
    if (dladdr((void*)OwnFolderFile, &info) != 0 && info.dli_fname != NULL) {
        snprintf(path, sizeof path, "%s", info.dli_fname);
    }
    char* cut = strrchr(path, '/');
#endif
    if (cut != NULL) cut[1] = '\0';
    snprintf(out, size, "%s%s", path, name);
}

#ifdef TAVIN_DOUBLE_ENTRY
DOUBLE_EXPORT int DOUBLE_CALL TavinCom(const char* port, int baud, int reserved,
                                       unsigned char* buffer, int* length) {
    char path[1100];
    OwnFolderFile(path, sizeof path, "calls.txt");
    FILE* calls = fopen(path, "ab");
    if (calls != NULL) {
        fprintf(calls, "port=%s baud=%d reserved=%d length=%d frame=", port, baud, reserved,
                *length);
        for (int i = 0; i < *length; ++i) fprintf(calls, "%02x", buffer[i]);
        fprintf(calls, "\n");
        fclose(calls);
    }
    int result = 0;
    OwnFolderFile(path, sizeof path, "result.txt");
    FILE* wanted = fopen(path, "rb");
    if (wanted != NULL) {
        if (fscanf(wanted, "%d", &result) != 1) result = 0;
        fclose(wanted);
    }
    if (result == 0) {
        buffer[0] = 'O';
        buffer[1] = 'K';
        *length = 2;
    }
    return result;
}
#else
DOUBLE_EXPORT int DOUBLE_CALL SomethingElse(void) {
    char path[1100];
    OwnFolderFile(path, sizeof path, "calls.txt");
    return 0;
}
#endif
