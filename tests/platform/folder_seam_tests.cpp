// The folder in memory that the fuzz targets put in place of the disk does what the disk
// does: one script of the platform's file calls runs on a folder on the disk and on one in
// memory, and every answer must be the same. A double that answered otherwise would have
// the fuzz targets test a library that the disk never sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/held_file.h"
#include "platform/test_hooks.h"
#include "support/memory_folder.h"
#include "support/test_folder.h"

namespace {

// Runs the script in the folder at `root`, one line of answers per step.
std::vector<std::string> Script(const std::string& root) {
    std::vector<std::string> out;
    const auto at = [&root](const char* name) { return root + "/" + name; };
    const auto say = [&out](const std::string& step, const std::string& answer) {
        out.push_back(step + ": " + answer);
    };
    const auto yes = [](bool value) { return std::string(value ? "yes" : "no"); };
    std::string content;
    uint64_t size = 0;

    // Folders, and an open that makes no folder.
    say("exists a", yes(PlatformFileExists(at("a").c_str())));
    say("size a", std::to_string(PlatformFileSize(at("a").c_str())));
    say("append without folder",
        yes(PlatformOpenAppendFile(at("sub/log").c_str()) != kNoAppendFile));
    say("make sub", yes(PlatformCreateDirectory(at("sub/").c_str())));
    say("make sub again", yes(PlatformCreateDirectory(at("sub").c_str())));
    say("sub is a folder", yes(PlatformDirectoryExists(at("sub").c_str())));
    say("sub exists", yes(PlatformFileExists(at("sub").c_str())));
    say("make in a missing folder", yes(PlatformCreateDirectory(at("x/y").c_str())));

    // An append file stays open across a rename.
    AppendFile log = PlatformOpenAppendFile(at("sub//log").c_str());
    say("append", yes(log != kNoAppendFile && PlatformWriteAppendFile(log, "x", 1)));
    say("rename open", yes(PlatformRenameFile(at("sub/log").c_str(), at("sub/log2").c_str())));
    say("append after rename", yes(PlatformWriteAppendFile(log, "y", 1)));
    PlatformCloseAppendFile(log);
    say("append once", yes(PlatformAppendFile(at("sub/log2").c_str(), "z", 1)));
    say("size", std::to_string(PlatformFileSize(at("sub/log2").c_str())));
    say("read", std::to_string(static_cast<int>(
                    PlatformReadFile(at("sub/log2").c_str(), 10, &content, &size))) +
                    " " + content + " " + std::to_string(size));
    say("read too big", std::to_string(static_cast<int>(
                            PlatformReadFile(at("sub/log2").c_str(), 2, &content, &size))) +
                            " [" + content + "] " + std::to_string(size));
    say("read missing",
        std::to_string(static_cast<int>(PlatformReadFile(at("b").c_str(), 10, &content))));
    say("read a folder",
        std::to_string(static_cast<int>(PlatformReadFile(at("sub").c_str(), 10, &content))) + " [" +
            content + "]");
    for (const char* name : {"sub/log2", "sub", "b", "b/c"}) {
        for (size_t most : {2u, 3u}) {
            const SmallFileRead read = PlatformReadSmallFile(at(name).c_str(), &content, most);
            say(std::string("small ") + name + " " + std::to_string(most),
                std::to_string(static_cast<int>(read)) + " [" + content + "]");
        }
    }
    say("rename missing", yes(PlatformRenameFile(at("b").c_str(), at("c").c_str())));
    say("rename into a missing folder",
        yes(PlatformRenameFile(at("sub/log2").c_str(), at("x/log").c_str())));
    say("delete a folder", yes(PlatformDeleteFile(at("sub").c_str())));
    say("delete missing", yes(PlatformDeleteFile(at("b").c_str())));
    say("delete in a missing folder", yes(PlatformDeleteFile(at("x/b").c_str())));
    say("delete", yes(PlatformDeleteFile(at("sub/log2").c_str())));
    say("deleted", yes(PlatformFileExists(at("sub/log2").c_str())));

    // The stamp: what stands there, its size, and a write since.
    const FileStamp none = PlatformFileStamp(at("j").c_str());
    say("stamp missing", yes(none.exists) + " " + std::to_string(none.size));
    const FileStamp folder = PlatformFileStamp(at("sub").c_str());
    say("stamp of a folder", yes(folder.exists));

    // The durable replacement, whole and cut short.
    say("replace", yes(PlatformReplaceFileDurably(at("j").c_str(), "abc", 3)));
    say("no temporary", yes(PlatformFileExists(at("j.tmp").c_str())));
    const FileStamp first = PlatformFileStamp(at("j").c_str());
    say("stamp", yes(first.exists) + " " + std::to_string(first.size));
    // (Whether the stamp moves with a write right after another is the disk's own clock:
    // the system keeps file times to its coarse tick.)
    PlatformReplaceFileDurably(at("j").c_str(), "abd", 3);
    PlatformSetDurableWriteCutForTest(1);
    say("replace cut", yes(PlatformReplaceFileDurably(at("j").c_str(), "defg", 4)));
    PlatformSetDurableWriteCutForTest(-1);
    PlatformReadFile(at("j").c_str(), 10, &content);
    say("old stands", content);
    PlatformReadFile(at("j.tmp").c_str(), 10, &content);
    say("temporary as cut", content);
    say("replace in a missing folder", yes(PlatformReplaceFileDurably(at("x/j").c_str(), "a", 1)));

    // Held files.
    HeldFile held = kNoHeldFile;
    HeldFile other = kNoHeldFile;
    say("replace and hold", yes(PlatformReplaceAndHoldFile(at("h").c_str(), "12", 2, &held)));
    say("held is busy", std::to_string(static_cast<int>(
                            PlatformHoldAndReadFile(at("h").c_str(), &content, 10, &other))));
    PlatformReleaseHeldFile(&held);
    say("released", yes(held == kNoHeldFile));
    say("hold and read", std::to_string(static_cast<int>(
                             PlatformHoldAndReadFile(at("h").c_str(), &content, 10, &held))) +
                             " " + content);
    say("move held", yes(PlatformMoveHeldFile(at("h").c_str(), at("h2").c_str(), &held)));
    say("moved", yes(PlatformFileExists(at("h").c_str())) + " " + yes(held == kNoHeldFile));
    say("hold moved", std::to_string(static_cast<int>(
                          PlatformHoldAndReadFile(at("h2").c_str(), &content, 1, &held))));
    say("hold moved whole", std::to_string(static_cast<int>(
                                PlatformHoldAndReadFile(at("h2").c_str(), &content, 2, &held))));
    say("replace held", yes(PlatformReplaceAndHoldFile(at("h2").c_str(), "3", 1, &other)));
    PlatformReleaseHeldFile(&other);
    say("delete held", yes(PlatformDeleteHeldFile(at("h2").c_str(), &held)));
    say("deleted held", yes(PlatformFileExists(at("h2").c_str())) + " " + yes(held == kNoHeldFile));
    for (const char* name : {"sub", "h2", "x/h"}) {
        say(std::string("hold ") + name, std::to_string(static_cast<int>(PlatformHoldAndReadFile(
                                             at(name).c_str(), &content, 10, &held))));
    }

    // The folder's lock.
    FileLockHandle lock = kNoFileLock;
    FileLockHandle second = kNoFileLock;
    say("lock", std::to_string(static_cast<int>(PlatformTakeFileLock(at("L").c_str(), 0, &lock))));
    say("lock again",
        std::to_string(static_cast<int>(PlatformTakeFileLock(at("L").c_str(), 0, &second))));
    PlatformReleaseFileLock(lock);
    say("lock after release",
        std::to_string(static_cast<int>(PlatformTakeFileLock(at("L").c_str(), 0, &lock))));
    PlatformReleaseFileLock(lock);
    say("lock a folder",
        std::to_string(static_cast<int>(PlatformTakeFileLock(at("sub").c_str(), 0, &lock))));
    say("lock in a missing folder",
        std::to_string(static_cast<int>(PlatformTakeFileLock(at("x/L").c_str(), 0, &lock))));

    // Streams.
    FILE* stream = PlatformOpenStream(at("p").c_str(), "wb");
    say("stream", yes(stream != nullptr && fputs("ab", stream) >= 0 && fclose(stream) == 0));
    stream = PlatformOpenStream(at("p").c_str(), "ab");
    say("stream append", yes(stream != nullptr && fputs("c", stream) >= 0 && fclose(stream) == 0));
    stream = PlatformOpenStream(at("p").c_str(), "rb");
    char read[8] = {};
    const bool seeked = stream != nullptr && PlatformSeekFile(stream, 1);
    const size_t got = stream != nullptr ? fread(read, 1, sizeof read - 1, stream) : 0;
    if (stream != nullptr) fclose(stream);
    say("stream read", yes(seeked) + " " + std::string(read, got));
    stream = PlatformOpenStream(at("p").c_str(), "wb");
    if (stream != nullptr) fclose(stream);
    say("stream emptied", std::to_string(PlatformFileSize(at("p").c_str())));
    say("stream missing", yes(PlatformOpenStream(at("q").c_str(), "rb") != nullptr));
    say("stream in a missing folder", yes(PlatformOpenStream(at("x/q").c_str(), "wb") != nullptr));
    say("make over a file", yes(PlatformCreateDirectory(at("p").c_str())));
    return out;
}

TEST(FolderInMemory, AnswersEveryFileCallAsTheDisk) {
    std::vector<std::string> disk;
    {
        const TestFolder folder;
        disk = Script(folder.Path());
    }
    std::vector<std::string> memory;
    {
        const MemoryFolder folder;
        memory = Script(folder.Path());
    }
    ASSERT_EQ(memory.size(), disk.size());
    for (size_t i = 0; i < disk.size(); ++i) EXPECT_EQ(memory[i], disk[i]);
}

// Its stamps move with every write, however close two writes come: a file written again to
// the same size is never taken for the one before.
TEST(FolderInMemory, StampsEveryWriteApart) {
    MemoryFolder memory;
    const std::string path = memory.File("s");
    memory.Write("s", "ab");
    FileStamp last = PlatformFileStamp(path.c_str());
    const auto moved = [&path, &last] {
        const FileStamp now = PlatformFileStamp(path.c_str());
        const bool changed = now != last && now.size == last.size;
        last = now;
        return changed;
    };
    memory.Write("s", "cd");
    EXPECT_TRUE(moved());
    EXPECT_TRUE(PlatformReplaceFileDurably(path.c_str(), "ef", 2));
    EXPECT_TRUE(moved());
    FILE* stream = PlatformOpenStream(path.c_str(), "r+b");
    ASSERT_NE(stream, nullptr);
    fputs("gh", stream);
    fclose(stream);
    EXPECT_TRUE(moved());
    EXPECT_EQ(memory.Content("s"), "gh");
}

// A clear that keeps one file keeps it as it was, its stamp too, so that a reader that goes by
// stamps finds it unchanged; everything else is gone.
TEST(FolderInMemory, ClearKeepsTheFileItIsGivenAsItWas) {
    MemoryFolder memory;
    memory.Write("mis.ini", "[MISINFO]");
    constexpr unsigned kAnHour = 3600;
    constexpr uint64_t kTicksPerSecond = 10000000;
    const FileStamp written = PlatformFileStamp(memory.File("mis.ini").c_str());
    memory.DateBack("mis.ini", kAnHour);
    const FileStamp datedBack = PlatformFileStamp(memory.File("mis.ini").c_str());
    EXPECT_EQ(datedBack.writtenTicks, written.writtenTicks - kAnHour * kTicksPerSecond);
    ASSERT_TRUE(PlatformCreateDirectory(memory.File("log").c_str()));
    memory.Write("log/day", "line");
    memory.Write("other", "x");

    memory.Clear("mis.ini");
    EXPECT_EQ(PlatformFileStamp(memory.File("mis.ini").c_str()), datedBack);
    EXPECT_EQ(memory.Content("mis.ini"), "[MISINFO]");
    EXPECT_FALSE(memory.Exists("other"));
    EXPECT_FALSE(memory.Exists("log/day"));
    EXPECT_FALSE(PlatformDirectoryExists(memory.File("log").c_str()));
    memory.Clear();
    EXPECT_FALSE(memory.Exists("mis.ini"));
}

TEST(FolderInMemory, KeepsEveryFileOffTheDisk) {
    const TestFolder disk;
    {
        MemoryFolder memory(disk.Path());
        Script(memory.Path());
        memory.Write("w", "1");
        EXPECT_TRUE(memory.Exists("p"));
        EXPECT_EQ(memory.Content("w"), "1");
    }
    EXPECT_FALSE(disk.Exists("p"));
    EXPECT_FALSE(disk.Exists("j"));
    EXPECT_FALSE(disk.Exists("sub"));
    EXPECT_FALSE(disk.Exists("w"));
}

}  // namespace
