/*
 * abmcs.h - the one entry point of the payment interface library for till hosts.
 *
 * Windows: tavininterfaceqr.dll exports Abmcs (ordinal 1, __stdcall, undecorated).
 * Linux:   libtavininterfaceqr.so exports Abmcs with C linkage.
 *
 * One call runs one whole transaction. The request is NUL-terminated GBK text of
 * '|'-terminated fields; the response is written into the caller's buffer from its first
 * byte and is never longer than ABMCS_RESPONSE_MAX characters plus the terminating NUL.
 * The library keeps process-wide state: never call Abmcs again before a call returned.
 */
#ifndef ABMCS_H
#define ABMCS_H

#if defined(_WIN32)
#define ABMCS_CALL __stdcall
#else
#define ABMCS_CALL
#endif

/* Longest response string, without its terminating NUL. */
#define ABMCS_RESPONSE_MAX 321
/* Smallest response buffer a host must pass. */
#define ABMCS_RESPONSE_BUFFER_SIZE (ABMCS_RESPONSE_MAX + 1)

#ifdef __cplusplus
extern "C" {
#endif

/* Returns 0 when the transaction ran its course (success is response code "00"), or one
 * of -1, -10, -16, -20. */
int ABMCS_CALL Abmcs(const char* request, char* response);

typedef int(ABMCS_CALL* AbmcsProc)(const char* request, char* response);

#ifdef __cplusplus
}
#endif

#endif /* ABMCS_H */
