// Fuzz target of the pending journal as a call finds it on the disk, whatever a killed host
// or a damaged disk left there: the input up to its first NUL is the file PENDING, the rest,
// when there is a NUL, is its settlement note PENDING.settled. The call's start settles
// what it finds (ResolveLeftPendingEntry), with the journal on and a gateway that refuses
// every connection, in a library folder in memory. Must hold for any files: the call is
// never refused as busy, and holds nothing once its hold ends; an entry read whole reads
// back the same once written again; the entry's bytes are never lost: PENDING stays as it
// was (its reversal failed), or is moved aside whole beside PENDING.open (damaged, or
// beside a damaged note), or is gone only where a whole note says that its own call
// settled it.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/pending_journal.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "entry/pending_resolution.h"
#include "fuzz/fuzz_support.h"
#include "platform/held_file.h"
#include "platform/test_hooks.h"
#include "support/memory_folder.h"
#include "support/test_folder.h"
#include "entry/call_context.h"
#include "support/test_call.h"

namespace {

void NoSleep(unsigned) {}

class JournalFolder {
public:
    JournalFolder() {
        RecordedMessageBoxes::Install();
        PlatformSetSleepForTest(&NoSleep);
        misIni_ =
            "[MISINFO]\nMIS_SERVER_IP=127.0.0.1\nTIME_OUT=1\nSILENCERUN=1\n"
            "PENDINGJOURNAL=1\nREFUNDCHK=1\n[WAINFO]\nMISMODE=0\nQRSERVERPORT=" +
            std::to_string(ClosedLoopbackPort()) + "\n";
        folder_.Write("mis.ini", misIni_);
        FUZZ_REQUIRE(ReadTestSettings() == 0 && TestSettings().PENDINGJOURNAL == 1);
    }
    MemoryFolder& Fresh() {
        folder_.Clear();
        RecordedMessageBoxes::Clear();
        return folder_;
    }

private:
    MemoryFolder folder_;
    std::string misIni_;
};

// Whether another call could take the entry now.
bool NotHeld(const MemoryFolder& folder) {
    HeldFile held = kNoHeldFile;
    std::string content;
    const HeldFileRead read =
        PlatformHoldAndReadFile(folder.File("PENDING").c_str(), &content, 1 << 20, &held);
    PlatformReleaseHeldFile(&held);
    return read != HeldFileRead::kBusy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static JournalFolder journal;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string entryBytes = input.substr(0, split);

    MemoryFolder& folder = journal.Fresh();
    folder.Write("PENDING", entryBytes);
    if (split != std::string::npos) folder.Write("PENDING.settled", input.substr(split + 1));

    // What the files hold, as the journal reads them.
    TransQrRecord rec;
    std::string check;
    const PendingRead read = ReadPendingEntry(TestLibraryFolder(), &rec, &check);
    ReleasePendingEntry();
    FUZZ_REQUIRE(read == PendingRead::kEntry || read == PendingRead::kDamaged);
    PendingNote note = PendingNote::kNone;
    if (read == PendingRead::kEntry) {
        note = ReadSettlementNote(TestLibraryFolder(), check);
        // Written again, the entry reads back as the same record, which writes the same.
        char text[8192];
        const size_t length = FormatPendingEntry(&rec, text, sizeof text);
        FUZZ_REQUIRE(length != 0);
        TransQrRecord again;
        FUZZ_REQUIRE(ParsePendingEntry(text, length, &again));
        // Both records were cleared whole, padding and all, before their members were read.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        FUZZ_REQUIRE(memcmp(&again, &rec, sizeof rec) == 0);
        char textAgain[8192];
        FUZZ_REQUIRE(FormatPendingEntry(&again, textAgain, sizeof textAgain) == length);
        FUZZ_REQUIRE(memcmp(text, textAgain, length) == 0);
    }

    LeftEntry left;
    {
        // As the call holds what it found until it ends.
        const PendingEntryHold hold;
        BeginLogCall();
        CallContext call{};
        call.settings = TestSettings();
        CopyField(call.folder, TestLibraryFolder());
        left = ResolveLeftPendingEntry(call);
        EndLogCall();
    }
    FUZZ_REQUIRE(left != LeftEntry::kBusy);
    FUZZ_REQUIRE(NotHeld(folder));

    const bool stays = folder.Exists("PENDING") && folder.Content("PENDING") == entryBytes;
    const bool open = folder.Exists("PENDING.open");
    folder.TakeFilesBelow("log");
    if (read == PendingRead::kDamaged || note == PendingNote::kDamaged) {
        // Set aside whole, never acted on; the calls are refused but for a reprint.
        FUZZ_REQUIRE(!folder.Exists("PENDING") && open && left == LeftEntry::kLeftOpen);
        folder.Remove("PENDING.open");
        folder.Remove("PENDING.settled");
        // What is left is the entry set aside, under its new name.
        FUZZ_REQUIRE(folder.TakeFilesBelow("") == entryBytes);
    } else if (note == PendingNote::kThisEntry) {
        // Its own call settled it: it goes, and nothing stays open.
        FUZZ_REQUIRE(!folder.Exists("PENDING") && left == LeftEntry::kNothingOpen);
    } else {
        // The gateway refused: the entry stays as it was, open.
        FUZZ_REQUIRE(stays && !open && left == LeftEntry::kLeftOpen);
    }
    return 0;
}
