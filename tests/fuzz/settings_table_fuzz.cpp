// Fuzz target of the settings' validation (the table of settings_table.cpp under ReadConfig):
// the input up to its first NUL is mis.ini, the rest, when there is a NUL, is mis_c.ini, read
// one call after another as a host's calls read them (what an earlier call read stays in
// place where a later one reads nothing). Must hold for any files, once the settings are
// taken: every value in use lies inside its row's range, or is what the row's misfit says
// instead; a text fits its length, an address is empty or one, a digest is empty or its
// count of hex digits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/host_address.h"
#include "core/numbers.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/settings_table.h"
#include "fuzz/fuzz_support.h"
#include "support/memory_folder.h"
#include "support/test_call.h"

namespace {

int NumberOf(const SettingRow& row) {
    int value = 0;
    memcpy(&value, reinterpret_cast<const char*>(&TestSettings()) + row.field.offset, sizeof value);
    return value;
}

const char* TextOf(const SettingRow& row) {
    return reinterpret_cast<const char*>(&TestSettings()) + row.field.offset;
}

// Whether the row's value is the one in use: a field that two rows write holds the last
// row's (a print flag or type of -1 is always read again from the row after it); a port
// belongs to its framing.
bool InUse(size_t index) {
    const SettingRow& row = kSettingRows[index];
    if (row.when == SettingWhen::kMisMode0) return TestSettings().MISMODE == 0;
    if (row.when == SettingWhen::kMisMode1) return TestSettings().MISMODE == 1;
    for (size_t later = index + 1; later < kSettingRowCount; ++later) {
        if (kSettingRows[later].field.offset == row.field.offset) return false;
    }
    return true;
}

void CheckNumber(const SettingRow& row) {
    const int value = NumberOf(row);
    if (value >= row.low && value <= row.high) return;
    // A framing or a port that is none sends nothing anywhere.
    FUZZ_REQUIRE(row.misfit == Misfit::kNoGateway);
    FUZZ_REQUIRE(!GatewayAddressUsable(TestSettings()) ||
                 (TestSettings().MISMODE != 0 && TestSettings().MISMODE != 1));
}

void CheckText(const SettingRow& row) {
    const char* text = TextOf(row);
    const size_t length = strnlen(text, row.field.size);
    FUZZ_REQUIRE(length < row.field.size && length <= static_cast<size_t>(row.high));
    if (length == 0) return;
    if (row.kind == SettingKind::kAddress) FUZZ_REQUIRE(IsDottedIpv4(text) || IsHostName(text));
    if (row.kind == SettingKind::kDigest) {
        std::vector<unsigned char> bytes(static_cast<size_t>(row.low));
        FUZZ_REQUIRE(ReadHexDigest(text, bytes.data(), static_cast<unsigned>(row.low)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFolder folder;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    folder.Clear();
    folder.Write("mis.ini", input.substr(0, split));
    if (split != std::string::npos) folder.Write("mis_c.ini", input.substr(split + 1));

    int result = 0;
    {
        // Inside a call, as the library reads them: the log's file is opened once.
        const LogCall call;
        result = ReadTestSettings();
    }
    folder.TakeFilesBelow("log");
    // Settings refused are used nowhere: the call ends on them.
    if (result != 0) return 0;
    for (size_t i = 0; i < kSettingRowCount; ++i) {
        const SettingRow& row = kSettingRows[i];
        if (!InUse(i)) continue;
        if (row.kind == SettingKind::kNumber) {
            CheckNumber(row);
        } else {
            CheckText(row);
        }
    }
    FUZZ_REQUIRE(ReceiveTimeOutSeconds(TestSettings()) >= 1 &&
                 ReceiveTimeOutSeconds(TestSettings()) <= 3600);
    return 0;
}
