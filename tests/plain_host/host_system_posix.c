/*
 * Creates the host's folder and finds Abmcs through the POSIX dynamic loader, reporting load
 * failures on stderr.
 */
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

#include "host_system.h"

int host_make_directory(const char* path) {
    return mkdir(path, 0777) == 0 || errno == EEXIST ? 0 : -1;
}

AbmcsProc host_load_abmcs(const char* path) {
    /* RTLD_NOW resolves the library's undefined symbols here, so a missing one fails the load, not
       a later call. */
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "plain-host: %s\n", dlerror());
        return NULL;
    }
    /* The host keeps the library loaded until it exits. */
    AbmcsProc abmcs = NULL;
    void* symbol = dlsym(library, "Abmcs");
    if (symbol == NULL) fprintf(stderr, "plain-host: no Abmcs in %s\n", path);
    *(void**)&abmcs = symbol;
    return abmcs;
}
