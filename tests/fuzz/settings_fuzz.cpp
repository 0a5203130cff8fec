// Fuzz target of the settings reader (the POSIX profile reader under ReadConfig): the input
// up to its first NUL is mis.ini, the rest, when there is a NUL, is mis_c.ini. Must hold for
// any files: every text setting is terminated inside its field; reading again gives the
// same settings; with mis_c.ini present, everything but COUNTER_NO is what mis_c.ini alone
// gives; and the settings written back as a plain mis.ini read back as the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "core/log.h"
#include "core/settings.h"
#include "fuzz/fuzz_support.h"
#include "support/memory_folder.h"
#include "support/test_call.h"

namespace {

struct TextKey {
    const char* section;
    const char* key;
    size_t offset;
    size_t size;
};

struct IntKey {
    const char* section;
    const char* key;
    int MisSettings::*field;
};

#define TEXT_KEY(section, key) \
    { section, #key, offsetof(MisSettings, key), sizeof(MisSettings::key) }
#define INT_KEY(section, key) \
    { section, #key, &MisSettings::key }

const TextKey kTextKeys[] = {
    TEXT_KEY("MISINFO", COUNTER_NO),
    TEXT_KEY("MISINFO", MIS_SERVER_IP),
    TEXT_KEY("PRINTINFO", CUTPAPER),
    TEXT_KEY("MISINFO", PINPAD_COM),
    TEXT_KEY("Parameter Assign", PRINT_COM),
    TEXT_KEY("Parameter Assign", QRPRINT_COM),
    TEXT_KEY("WAINFO", PRINTFILEPATH),
    TEXT_KEY("PRINTINFO", MRCHNAME),
    TEXT_KEY("PRINTINFO", PRTPRINT),
    TEXT_KEY("PRINTINFO", PRTSETTLE),
    TEXT_KEY("WAINFO", MRCHID),
    TEXT_KEY("WAINFO", TERMID),
};

const IntKey kIntKeys[] = {
    INT_KEY("WAINFO", MISMODE),
    INT_KEY("MISINFO", TIME_OUT),
    INT_KEY("MISINFO", PINPAD_BRAD_RATE),
    INT_KEY("MISINFO", EENDBLACKNUM),
    INT_KEY("MISINFO", COUNTER_FLAG),
    INT_KEY("MISINFO", KORVEL),
    INT_KEY("Parameter Assign", PRINT_BRAD_RATE),
    INT_KEY("Parameter Assign", QRPRINT_BRAD_RATE),
    INT_KEY("MISINFO", THREADFLAG),
    INT_KEY("MISINFO", REFUNDCHK),
    INT_KEY("MISINFO", SILENCERUN),
    INT_KEY("WAINFO", QUREYTIMES),
    INT_KEY("WAINFO", INTERVAL),
    INT_KEY("WAINFO", SERVERFLAG),
    INT_KEY("WAINFO", PACKOUTFLAG),
    INT_KEY("PRINTINFO", PRINT_EN),
    INT_KEY("PRINTINFO", PRINT_MRCHNAME),
    INT_KEY("PRINTINFO", APPEND_BILL),
};

struct Read {
    MisSettings settings;
    int printFlag;
    int printType;
    int result;  // ReadConfig's
};

const char* TextOf(const MisSettings& settings, const TextKey& key) {
    return reinterpret_cast<const char*>(&settings) + key.offset;
}

// ReadConfig from a fresh process's state: the port of an unknown framing is kept from the
// call before, which is none here.
Read ReadSettings() {
    memset(&TestSettings(), 0, sizeof TestSettings());
    TestSettings().iPrintFlag = TestSettings().iPrintType = 0;
    // Inside a call, as the library reads them: the log's file is opened once.
    const LogCall call;
    const int result = ReadTestSettings();
    return {TestSettings(), TestSettings().iPrintFlag, TestSettings().iPrintType, result};
}

bool Same(const Read& a, const Read& b, bool withCounterNo) {
    for (const TextKey& key : kTextKeys) {
        if (!withCounterNo && strcmp(key.key, "COUNTER_NO") == 0) continue;
        if (strcmp(TextOf(a.settings, key), TextOf(b.settings, key)) != 0) return false;
    }
    for (const IntKey& key : kIntKeys) {
        if (a.settings.*key.field != b.settings.*key.field) return false;
    }
    return a.settings.ServerPort == b.settings.ServerPort && a.printFlag == b.printFlag &&
           a.printType == b.printType;
}

// A mis.ini that says exactly these settings: every key, text values in quotes (the reader
// takes one pair off), the keys that stand for another's default written as well, each
// section once (only the first section of a name is read).
std::string WrittenBack(const Read& read) {
    std::map<std::string, std::string> sections;
    const auto line = [&sections](const char* section, const char* key, const std::string& value) {
        sections[section] += std::string(key) + "=" + value + "\n";
    };
    for (const TextKey& key : kTextKeys) {
        line(key.section, key.key, std::string("\"") + TextOf(read.settings, key) + "\"");
    }
    for (const IntKey& key : kIntKeys)
        line(key.section, key.key, std::to_string(read.settings.*key.field));
    line("WAINFO", "QRSERVERPORT", std::to_string(read.settings.ServerPort));
    line("MISINFO", "MIS_SERVER_PORT", std::to_string(read.settings.ServerPort));
    for (const char* key : {"QRPRINTFLAG", "PRINTFLAG"}) {
        line("Parameter Assign", key, std::to_string(read.printFlag));
    }
    for (const char* key : {"QRPRINT_TYPE", "PRINT_TYPE"}) {
        line("PRINTINFO", key, std::to_string(read.printType));
    }
    std::string file;
    for (const auto& section : sections) file += "[" + section.first + "]\n" + section.second;
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFolder folder;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string mis = input.substr(0, split);
    const bool withMisC = split != std::string::npos;

    folder.Write("mis.ini", mis);
    folder.Remove("mis_c.ini");
    if (withMisC) folder.Write("mis_c.ini", input.substr(split + 1));
    const Read first = ReadSettings();
    // A print file's folder or name too long for its path refuses the settings, and so does
    // every reading of the same files; nothing of them is used.
    if (first.result != 0) {
        FUZZ_REQUIRE(first.result == -1 && ReadSettings().result == -1);
        folder.TakeFilesBelow("log");
        return 0;
    }
    for (const TextKey& key : kTextKeys)
        FUZZ_REQUIRE(strnlen(TextOf(first.settings, key), key.size) < key.size);
    FUZZ_REQUIRE(Same(first, ReadSettings(), true));

    if (withMisC) {
        // Only COUNTER_NO comes from mis.ini.
        folder.Write("mis.ini", input.substr(split + 1));
        folder.Remove("mis_c.ini");
        FUZZ_REQUIRE(Same(first, ReadSettings(), false));
    }

    folder.Write("mis.ini", WrittenBack(first));
    const Read back = ReadSettings();
    FUZZ_REQUIRE(back.result == 0 && Same(first, back, true));
    folder.TakeFilesBelow("log");
    return 0;
}
