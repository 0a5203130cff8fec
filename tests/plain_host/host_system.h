/* What the plain host needs from the system: a folder, and a library loaded by path. */
#ifndef PLAIN_HOST_SYSTEM_H
#define PLAIN_HOST_SYSTEM_H

#include "abmcs.h"

/* 0 when the folder exists afterwards. */
int host_make_directory(const char* path);

/* Loads the library and finds Abmcs; null when either fails (the reason on stderr). */
AbmcsProc host_load_abmcs(const char* path);

#endif
