#include "core/settings.h"

#include <cstddef>
#include <cstdio>
#include <string>

#include "core/log.h"
#include "core/module_path.h"
#include "core/kept_settings_file.h"
#include "core/profile.h"
#include "core/settings_table.h"
#include "core/trans_record.h"
#include "platform/files.h"
#include "platform/port_devices.h"

namespace {

// Each settings file as the last call read it.
KeptSettingsFile g_misIni;
KeptSettingsFile g_misCIni;

// The values of the rows' last reading. The rows read the same values from the same two
// parses, every row's field written by the row or by the one it stands for (the two port
// rows, the two print rows): so a call that finds both parses as the last reading found them
// takes its values without looking each key up again. Only a reading in which every value
// fit is kept, as a misfit says so in the log at every call.
struct RowsReading {
    bool kept = false;
    uint64_t misIniParses = 0;
    uint64_t misCIniParses = 0;
    bool misCIniUsed = false;
    MisSettings values;
    int printTypeRead = 0;  // iPrintType before the fall back to PRINT_TYPE
};
RowsReading g_lastReading;

// iPrintType before the fall back to PRINT_TYPE and after it, whether it is read or not.
void LogPrintType(int printType) {
    WRITE_LOG("g_iPrintType:%d", printType);
}

// Every key by its row, in the table's order; false when a value that does not fit refuses
// the settings (it has said so).
bool ReadRows(MisSettings& s, const ParsedProfile& misIni, const ParsedProfile& ini,
              bool misCIniUsed) {
    RowsReading& last = g_lastReading;
    const bool same = last.kept && last.misIniParses == g_misIni.Parses() &&
                      last.misCIniUsed == misCIniUsed &&
                      (!misCIniUsed || last.misCIniParses == g_misCIni.Parses());
    if (same) {
        for (size_t i = 0; i < kSettingRowCount; ++i)
            CopySettingRow(kSettingRows[i], last.values, s);
        s.TlsSettingRefused = false;
        LogPrintType(last.printTypeRead);
        LogPrintType(s.iPrintType);
        return true;
    }
    bool fit = true;
    bool misfit = false;
    int printTypeRead = 0;
    s.TlsSettingRefused = false;
    for (size_t i = 0; i < kSettingRowCount; ++i) {
        const SettingRow& row = kSettingRows[i];
        if (!ReadSettingRow(row, row.when == SettingWhen::kFromMisIni ? misIni : ini, s, &misfit))
            fit = false;
        if (row.field.offset == offsetof(MisSettings, iPrintType)) {
            if (row.when != SettingWhen::kPrintTypeUnset) printTypeRead = s.iPrintType;
            LogPrintType(s.iPrintType);
        }
    }
    last.kept = fit && !misfit;
    last.misIniParses = g_misIni.Parses();
    last.misCIniParses = g_misCIni.Parses();
    last.misCIniUsed = misCIniUsed;
    last.values = s;
    last.printTypeRead = printTypeRead;
    return fit;
}

// The parse of the settings file in use, for its device map; null where the system has
// none.
const ParsedProfile* g_deviceMap = nullptr;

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
}

// Loads one settings file; one too big to be read says so, with its size, on every call.
FileRead LoadSettingsFile(KeptSettingsFile* file, const char* path) {
    const FileRead read = file->Load(path);
    if (read == FileRead::kTooBig) {
        WRITE_LOG("settings file [%s] of %llu bytes is larger than %u bytes: not read", path,
                  static_cast<unsigned long long>(file->Size()),
                  static_cast<unsigned>(kProfileMaxBytes));
    }
    return read;
}

// The longest path in characters, as the log lines say it.
constexpr unsigned kPathLimit = static_cast<unsigned>(kPathMax - 1);

// The print files' folder and names make whole paths: a cut one would name another file.
bool PrintFilePathsFit(const MisSettings& s) {
    for (const char* name : {s.PRTPRINT, s.PRTSETTLE}) {
        char path[kPathMax];
        if (!FormatPrintFilePath(s, path, sizeof path, name)) {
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

bool GatewayAddressUsable(const MisSettings& settings) {
    return settings.MIS_SERVER_IP[0] != '\0' && settings.ServerPort >= kPortLow &&
           settings.ServerPort <= kPortHigh;
}

int ReceiveTimeOutSeconds(const MisSettings& settings) {
    constexpr int kDefaultTimeOutSeconds = 60;
    return settings.TIME_OUT > 0 ? settings.TIME_OUT : kDefaultTimeOutSeconds;
}

bool FormatPrintFilePath(const MisSettings& settings, char* out, size_t size, const char* name) {
    return FormatFilePath(out, size, settings.PRINTFILEPATH, name);
}

int ReadConfig(const char* folder, MisSettings* settings) {
    MisSettings& s = *settings;
    char misPath[kPathMax];
    char misCPath[kPathMax];
    if (!FormatFilePath(misPath, sizeof misPath, folder, "mis.ini") ||
        !FormatFilePath(misCPath, sizeof misCPath, folder, "mis_c.ini")) {
        WRITE_LOG(
            "settings files beside [%s] would have paths longer than %u characters: "
            "not read",
            folder, kPathLimit);
        return -1;
    }

    // Each file is read and parsed once; the keys are then looked up in memory.
    WRITE_LOG("配置文件路径[%s]", misPath);
    const FileRead misIniRead = LoadSettingsFile(&g_misIni, misPath);
    const ParsedProfile& misIni = g_misIni.Profile();

    // Every other key comes from mis_c.ini when it can be read, else from mis.ini.
    WRITE_LOG("配置文件路径[%s]", misCPath);
    const char* chosen = misCPath;
    const FileRead misCIniRead = LoadSettingsFile(&g_misCIni, misCPath);
    const ParsedProfile& misCIni = g_misCIni.Profile();
    const bool misCIniUsed = misCIniRead == FileRead::kRead;
    if (!misCIniUsed) {
        // A file too big to be read has said so already, and does exist.
        if (misCIniRead == FileRead::kNotOpened) WRITE_LOG("%s not exist", misCPath);
        chosen = misPath;
        WRITE_LOG("配置文件路径[%s]", misPath);
    }
    const ParsedProfile& ini = misCIniUsed ? misCIni : misIni;

    const bool fit = ReadRows(s, misIni, ini, misCIniUsed);

    if (s.PRINTFILEPATH[0] == '\0') CopyField(s.PRINTFILEPATH, folder);
    g_deviceMap = kDeviceMapSection != nullptr ? &ini : nullptr;
    if (!fit || !PrintFilePathsFit(s)) return -1;
    LogSettingsInEffect(s, chosen, misIniRead, misCIniUsed);
    return 0;
}

bool MappedDevice(const char* portName, std::string* device) {
    return g_deviceMap != nullptr && g_deviceMap->Find(kDeviceMapSection, portName, device);
}
