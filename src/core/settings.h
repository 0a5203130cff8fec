// Settings of the library, read from mis.ini / mis_c.ini beside it at the start of every
// call, into the call's own. Fields are named after their INI keys; what each may hold, and what a
// value that does not fit gives instead, is the table of settings_table.h.
#pragma once

#include <cstddef>
#include <string>

#include "platform/files.h"

struct MisSettings {
    char COUNTER_NO[16 + 1];
    int MISMODE;
    // A dotted IPv4 address or a host name; empty when the file's did not fit.
    char MIS_SERVER_IP[253 + 1];
    // QRSERVERPORT when MISMODE is 0, MIS_SERVER_PORT when it is 1; kept otherwise. Out of
    // 1 to 65535 (or -1, no number) when the file's did not fit: no exchange may use it.
    int ServerPort;
    char CUTPAPER[256 + 1];
    int TIME_OUT;
    // The port names: COM10 and above too. Empty when the file's did not fit: no port.
    char PINPAD_COM[31 + 1];
    int PINPAD_BRAD_RATE;
    int EENDBLACKNUM;
    int COUNTER_FLAG;
    int KORVEL;
    char PRINT_COM[31 + 1];
    char QRPRINT_COM[31 + 1];
    int PRINT_BRAD_RATE;
    int QRPRINT_BRAD_RATE;
    int THREADFLAG;
    int REFUNDCHK;
    int SILENCERUN;
    int QUREYTIMES;
    int INTERVAL;
    // A folder: as long as a path may be.
    char PRINTFILEPATH[kPathMax];
    int SERVERFLAG;
    int PACKOUTFLAG;
    int PRINT_EN;
    char MRCHNAME[256 + 1];
    int PRINT_MRCHNAME;
    // File names, as long as a system's file name may be.
    char PRTPRINT[255 + 1];
    char PRTSETTLE[255 + 1];
    char MRCHID[15 + 1];
    char TERMID[8 + 1];
    int APPEND_BILL;
    // 1: payments and refunds are journalled in PENDING until settled (off by default).
    int PENDINGJOURNAL;
    // 1: every exchange speaks TLS; the CA file (relative to the library's folder), the
    // certificate's name (empty: MIS_SERVER_IP as an IP address) and its SHA-256 pin (64
    // hex digits).
    int TLS;
    char TLS_CA_FILE[kPathMax];
    char TLS_SERVER_NAME[255 + 1];
    char TLS_PIN_SHA256[128];
    // The till's own certificate, for gateways that admit only known terminals: a PEM file
    // (relative to the library's folder) on POSIX, a SHA-1 thumbprint on Windows.
    char TLS_CLIENT_CERT[kPathMax];
    // A TLS_ setting of the file did not fit: with TLS=1 no exchange may go out, as none may
    // on a check that cannot be made as the settings ask.
    bool TlsSettingRefused;
    // The receipt's output device (print/devices.h): QRPRINTFLAG, or PRINTFLAG when that is
    // absent (-1).
    int iPrintFlag;
    // Its copies and layout: QRPRINT_TYPE, or PRINT_TYPE when that is absent (-1).
    int iPrintType;
};

// The receive time-out in seconds that the gateway connection waits: TIME_OUT, or 60 when
// TIME_OUT is 0 or below (a time-out of 0 would wait for ever; the till must get an answer).
int ReceiveTimeOutSeconds(const MisSettings& settings);

// Reads every setting from the files in the library's `folder`; missing files and keys give the
// defaults, a value that does not fit what the table allows gives what the table says (logged with
// the key and the value). Returns 0, or -1 (logged) when a path of the settings files or of the
// print files cannot be formed whole: the call must not run on settings it did not read, nor print
// into another file.
int ReadConfig(const char* folder, MisSettings* settings);

// Whether the settings name a gateway's address and port that an exchange may go to: a
// value of the file that did not fit names none. (The framing is the gateway layer's.)
bool GatewayAddressUsable(const MisSettings& settings);

// The device that the settings file in use maps a port name to (its section
// kDeviceMapSection, read by ReadConfig with the other settings); false when it maps none,
// and always on Windows, which has no map.
bool MappedDevice(const char* portName, std::string* device);

// "<PRINTFILEPATH><sep><name>", the path of a print file; false, with out empty, when it
// does not fit.
bool FormatPrintFilePath(const MisSettings& settings, char* out, size_t size, const char* name);
