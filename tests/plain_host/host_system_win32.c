/*
 * Makes the folder with the C runtime and finds Abmcs with the Windows loader, reporting load
 * failures on stderr.
 */
#include <windows.h>

#include <direct.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "host_system.h"

int host_make_directory(const char* path) {
    return _mkdir(path) == 0 || errno == EEXIST ? 0 : -1;
}

AbmcsProc host_load_abmcs(const char* path) {
    /* The loader wants backslashes. */
    char native[MAX_PATH];
    size_t i;
    /* Copies at most 259 characters: MAX_PATH is 260, and the terminator written after the loop
       needs the last byte. */
    for (i = 0; path[i] != '\0' && i + 1 < sizeof native; ++i) {
        native[i] = path[i] == '/' ? '\\' : path[i];
    }
    native[i] = '\0';
    HMODULE library = LoadLibraryA(native);
    if (library == NULL) {
        fprintf(stderr, "plain-host: cannot load %s (error %lu)\n", native, GetLastError());
        return NULL;
    }
    AbmcsProc abmcs = (AbmcsProc)(void*)GetProcAddress(library, "Abmcs");
    if (abmcs == NULL) fprintf(stderr, "plain-host: no Abmcs in %s\n", native);
    return abmcs;
}
