/* A host as a Windows compiler of the MSVC kind builds it: abmcs.h's prototype, linked with
 * tavininterfaceqr.lib, without a C runtime. It calls Abmcs once with the local
 * acknowledgement, which needs no gateway, writes the response to standard output and exits
 * 0 only on return value 0 with the answer "00". */
#include "abmcs.h"

/* The few kernel32 functions the host needs, declared here: no SDK takes part. */
typedef void* HostHandle;
__declspec(dllimport) HostHandle __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(HostHandle file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int status);

#define HOST_STD_OUTPUT ((unsigned long)-11)

static void WriteOut(const char* text) {
    unsigned long size = 0;
    unsigned long written = 0;
    while (text[size] != '\0') ++size;
    WriteFile(GetStdHandle(HOST_STD_OUTPUT), text, size, &written, 0);
}

static int AnswersOk(const char* response) {
    return response[0] == '0' && response[1] == '0' && response[2] == '|';
}

void __cdecl HostMain(void) {
    char response[ABMCS_RESPONSE_BUFFER_SIZE];
    response[0] = '\0';
    int status = Abmcs("L|0|OP01||||||", response);
    WriteOut(response);
    WriteOut("\n");
    ExitProcess(status == 0 && AnswersOk(response) ? 0 : 1);
}
