/* A host as a customer writes it: plain C, no sanitizer, nothing of ours linked in. It
 * puts the shipped library into a folder of its own with a mis.ini, loads it by path and
 * makes one call.
 *
 *   plain-host LIBRARY FOLDER
 */
#include <stdio.h>
#include <string.h>

#include "abmcs.h"
#include "host_system.h"

static const char* base_name(const char* path) {
    const char* name = path;
    const char* p;
    for (p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

static int copy_file(const char* from, const char* to) {
    FILE* in = fopen(from, "rb");
    FILE* out = in != NULL ? fopen(to, "wb") : NULL;
    char buffer[65536];
    size_t got;
    int ok = in != NULL && out != NULL;
    while (ok && (got = fread(buffer, 1, sizeof buffer, in)) > 0) {
        ok = fwrite(buffer, 1, got, out) == got;
    }
    if (in != NULL) fclose(in);
    if (out != NULL && fclose(out) != 0) ok = 0;
    return ok ? 0 : -1;
}

static int write_text(const char* path, const char* text) {
    FILE* file = fopen(path, "w");
    if (file == NULL) return -1;
    fputs(text, file);
    return fclose(file) == 0 ? 0 : -1;
}

static int file_exists(const char* path) {
    FILE* file = fopen(path, "rb");
    if (file == NULL) return 0;
    fclose(file);
    return 1;
}

int main(int argc, char** argv) {
    char library[1024];
    char settings[1024];
    char response[ABMCS_RESPONSE_BUFFER_SIZE];
    AbmcsProc abmcs;
    int status;

    if (argc != 3) {
        fprintf(stderr, "usage: plain-host LIBRARY FOLDER\n");
        return 2;
    }
    if (!file_exists(argv[1])) {
        fprintf(stderr, "plain-host: %s not found (./run build puts it there)\n", argv[1]);
        return 1;
    }
    snprintf(library, sizeof library, "%s/%s", argv[2], base_name(argv[1]));
    snprintf(settings, sizeof settings, "%s/mis.ini", argv[2]);
    if (host_make_directory(argv[2]) != 0 || copy_file(argv[1], library) != 0 ||
        write_text(settings, "[MISINFO]\nSILENCERUN=1\n") != 0) {
        fprintf(stderr, "plain-host: cannot prepare %s\n", argv[2]);
        return 1;
    }
    abmcs = host_load_abmcs(library);
    if (abmcs == NULL) return 1;

    memset(response, 0, sizeof response);
    status = abmcs("L|100|OP01|||C01||||", response);
    printf("Abmcs returned %d: %s\n", status, response);
    /* A local acknowledgement: code 00, the amount as twelve digits of cents. */
    if (status != 0 || strncmp(response, "00|000000||000000000100|", 24) != 0) {
        fprintf(stderr, "plain-host: unexpected answer\n");
        return 1;
    }
    return 0;
}
