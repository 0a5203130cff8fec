#include "core/settings.h"

#include <cstdio>
#include <string>

#include "core/log.h"
#include "core/module_path.h"
#include "core/profile.h"
#include "core/trans_record.h"
#include "platform/files.h"
#include "platform/port_devices.h"

MisSettings g_Settings;
int g_iPrintFlag = 0;
int g_iPrintType = 0;

namespace {

// Each settings file's bytes as the last call read them, with their parse: nearly every
// call reads the very bytes of the one before, and takes the parse as it was instead of
// making it again. The file itself is still read on every call.
struct ParsedFile {
    bool parsed = false;
    std::string bytes;
    ParsedProfile profile;
};
ParsedFile g_misIni;
ParsedFile g_misCIni;

// The parse of the settings file in use, for its device map; null where the system has
// none.
const ParsedProfile* g_deviceMap = nullptr;

constexpr char kMisInfo[] = "MISINFO";
constexpr char kWaInfo[] = "WAINFO";
constexpr char kPrintInfo[] = "PRINTINFO";
constexpr char kParameterAssign[] = "Parameter Assign";

// What the call talks to the gateway with, and which file said so: the first thing support
// asks about a payment that did not go through.
void LogSettingsInEffect(const MisSettings& s, const char* chosen, FileRead misIniRead,
                         bool misCIniUsed) {
    if (misIniRead == FileRead::kNotOpened && !misCIniUsed)
        WRITE_LOG("mis.ini not found: defaults used");
    if (misIniRead == FileRead::kTooBig && !misCIniUsed)
        WRITE_LOG("mis.ini not read: defaults used");
    WRITE_LOG("settings in effect: server [%s:%d] MISMODE[%d] TIME_OUT[%d]s, read from [%s]",
              s.MIS_SERVER_IP, s.ServerPort, s.MISMODE, ReceiveTimeOutSeconds(s), chosen);
    if (s.TIME_OUT <= 0)
        WRITE_LOG("TIME_OUT[%d] read is no time-out: %d s used", s.TIME_OUT,
                  ReceiveTimeOutSeconds(s));
}

// Reads one settings file into *file; one too big to be read says so, with its size. A
// file that cannot be read parses as an empty one: every lookup gives its default.
FileRead LoadSettingsFile(ParsedFile* file, const char* path) {
    uint64_t size = 0;
    std::string content;
    const FileRead read = PlatformReadFile(path, kProfileMaxBytes, &content, &size);
    if (read == FileRead::kTooBig) {
        WRITE_LOG("settings file [%s] of %llu bytes is larger than %u bytes: not read", path,
                  static_cast<unsigned long long>(size), static_cast<unsigned>(kProfileMaxBytes));
    }
    if (!file->parsed || content != file->bytes) {
        file->bytes.swap(content);
        file->profile.Parse(file->bytes);
        file->parsed = true;
    }
    return read;
}

// The longest path in characters, as the log lines say it.
constexpr unsigned kPathLimit = static_cast<unsigned>(kPathMax - 1);

// The print files' folder and names make whole paths: a cut one would name another file.
bool PrintFilePathsFit(const ParsedProfile& ini) {
    const MisSettings& s = g_Settings;
    std::string folder;
    if (ini.Find(kWaInfo, "PRINTFILEPATH", &folder) && folder.size() >= sizeof s.PRINTFILEPATH) {
        WRITE_LOG("PRINTFILEPATH of %u characters is longer than %u: settings refused",
                  static_cast<unsigned>(folder.size()), kPathLimit);
        return false;
    }
    for (const char* name : {s.PRTPRINT, s.PRTSETTLE}) {
        char path[kPathMax];
        if (!FormatPrintFilePath(path, sizeof path, name)) {
            WRITE_LOG(
                "print file [%s] in [%s] would have a path longer than %u characters: "
                "settings refused",
                name, s.PRINTFILEPATH, kPathLimit);
            return false;
        }
    }
    return true;
}

}  // namespace

int ReceiveTimeOutSeconds(const MisSettings& settings) {
    constexpr int kDefaultTimeOutSeconds = 60;
    return settings.TIME_OUT > 0 ? settings.TIME_OUT : kDefaultTimeOutSeconds;
}

bool FormatPrintFilePath(char* out, size_t size, const char* name) {
    return FormatFilePath(out, size, g_Settings.PRINTFILEPATH, name);
}

int ReadConfig() {
    MisSettings& s = g_Settings;
    char misPath[kPathMax];
    char misCPath[kPathMax];
    if (!FormatModuleFilePath(misPath, sizeof misPath, "mis.ini") ||
        !FormatModuleFilePath(misCPath, sizeof misCPath, "mis_c.ini")) {
        WRITE_LOG(
            "settings files beside [%s] would have paths longer than %u characters: "
            "not read",
            g_szModulePath, kPathLimit);
        return -1;
    }

    // Each file is read and parsed once; the keys are then looked up in memory.
    WRITE_LOG("配置文件路径[%s]", misPath);
    const FileRead misIniRead = LoadSettingsFile(&g_misIni, misPath);
    const ParsedProfile& misIni = g_misIni.profile;
    misIni.Text(kMisInfo, "COUNTER_NO", "999", s.COUNTER_NO);

    // Every other key comes from mis_c.ini when it can be read, else from mis.ini.
    WRITE_LOG("配置文件路径[%s]", misCPath);
    const char* chosen = misCPath;
    const FileRead misCIniRead = LoadSettingsFile(&g_misCIni, misCPath);
    const ParsedProfile& misCIni = g_misCIni.profile;
    const bool misCIniUsed = misCIniRead == FileRead::kRead;
    if (!misCIniUsed) {
        // A file too big to be read has said so already, and does exist.
        if (misCIniRead == FileRead::kNotOpened) WRITE_LOG("%s not exist", misCPath);
        chosen = misPath;
        WRITE_LOG("配置文件路径[%s]", misPath);
    }
    const ParsedProfile& ini = misCIniUsed ? misCIni : misIni;

    s.MISMODE = ini.Int(kWaInfo, "MISMODE", 0);
    ini.Text(kMisInfo, "MIS_SERVER_IP", "0.0.0.0", s.MIS_SERVER_IP);
    if (s.MISMODE == 0) {
        s.ServerPort = ini.Int(kWaInfo, "QRSERVERPORT", 5005);
    } else if (s.MISMODE == 1) {
        s.ServerPort = ini.Int(kMisInfo, "MIS_SERVER_PORT", 5005);
    }
    ini.Text(kPrintInfo, "CUTPAPER", "", s.CUTPAPER);
    s.TIME_OUT = ini.Int(kMisInfo, "TIME_OUT", 60);
    ini.Text(kMisInfo, "PINPAD_COM", "COM1", s.PINPAD_COM);
    s.PINPAD_BRAD_RATE = ini.Int(kMisInfo, "PINPAD_BRAD_RATE", 115200);
    s.EENDBLACKNUM = ini.Int(kMisInfo, "EENDBLACKNUM", 5);
    s.COUNTER_FLAG = ini.Int(kMisInfo, "COUNTER_FLAG", 0);
    s.KORVEL = ini.Int(kMisInfo, "KORVEL", 0);
    ini.Text(kParameterAssign, "PRINT_COM", "COM2", s.PRINT_COM);
    ini.Text(kParameterAssign, "QRPRINT_COM", s.PRINT_COM, s.QRPRINT_COM);
    s.PRINT_BRAD_RATE = ini.Int(kParameterAssign, "PRINT_BRAD_RATE", 9600);
    s.QRPRINT_BRAD_RATE = ini.Int(kParameterAssign, "QRPRINT_BRAD_RATE", s.PRINT_BRAD_RATE);
    g_iPrintFlag = ini.Int(kParameterAssign, "QRPRINTFLAG", -1);
    if (g_iPrintFlag == -1) g_iPrintFlag = ini.Int(kParameterAssign, "PRINTFLAG", 0);
    s.THREADFLAG = ini.Int(kMisInfo, "THREADFLAG", 0);
    s.REFUNDCHK = ini.Int(kMisInfo, "REFUNDCHK", 3);
    s.SILENCERUN = ini.Int(kMisInfo, "SILENCERUN", 0);
    s.QUREYTIMES = ini.Int(kWaInfo, "QUREYTIMES", 30);
    s.INTERVAL = ini.Int(kWaInfo, "INTERVAL", 2);
    ini.Text(kWaInfo, "PRINTFILEPATH", "", s.PRINTFILEPATH);
    s.SERVERFLAG = ini.Int(kWaInfo, "SERVERFLAG", 0);
    s.PACKOUTFLAG = ini.Int(kWaInfo, "PACKOUTFLAG", 0);
    s.PRINT_EN = ini.Int(kPrintInfo, "PRINT_EN", 0);
    ini.Text(kPrintInfo, "MRCHNAME", "", s.MRCHNAME);
    s.PRINT_MRCHNAME = ini.Int(kPrintInfo, "PRINT_MRCHNAME", 0);
    g_iPrintType = ini.Int(kPrintInfo, "QRPRINT_TYPE", -1);
    WRITE_LOG("g_iPrintType:%d", g_iPrintType);
    if (g_iPrintType == -1) g_iPrintType = ini.Int(kPrintInfo, "PRINT_TYPE", 0);
    WRITE_LOG("g_iPrintType:%d", g_iPrintType);
    ini.Text(kPrintInfo, "PRTPRINT", "Print.txt", s.PRTPRINT);
    ini.Text(kPrintInfo, "PRTSETTLE", "Settle.txt", s.PRTSETTLE);
    ini.Text(kWaInfo, "MRCHID", "", s.MRCHID);
    ini.Text(kWaInfo, "TERMID", "", s.TERMID);
    s.APPEND_BILL = ini.Int(kPrintInfo, "APPEND_BILL", 0);
    s.PENDINGJOURNAL = ini.Int(kMisInfo, "PENDINGJOURNAL", 0);
    s.TLS = ini.Int(kMisInfo, "TLS", 0);
    ini.Text(kMisInfo, "TLS_CA_FILE", "", s.TLS_CA_FILE);
    ini.Text(kMisInfo, "TLS_SERVER_NAME", "", s.TLS_SERVER_NAME);
    ini.Text(kMisInfo, "TLS_PIN_SHA256", "", s.TLS_PIN_SHA256);

    if (s.PRINTFILEPATH[0] == '\0') CopyField(s.PRINTFILEPATH, g_szModulePath);
    g_deviceMap = kDeviceMapSection != nullptr ? &ini : nullptr;
    if (!PrintFilePathsFit(ini)) return -1;
    LogSettingsInEffect(s, chosen, misIniRead, misCIniUsed);
    return 0;
}

bool MappedDevice(const char* portName, std::string* device) {
    return g_deviceMap != nullptr && g_deviceMap->Find(kDeviceMapSection, portName, device);
}
