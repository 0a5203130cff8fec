// The platform layer's files and sockets mean the same on both systems, and the library's
// text files read back as they were written.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/disk_text.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/server_socket.h"
#include "platform/socket.h"
#include "platform/text_encoding.h"
#include "support/child_process.h"
#include "support/test_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// A file whose writer hands over its bytes in two pieces with a pause between them, so
// that a reader gets the first piece alone: a FIFO on POSIX, a named pipe on Windows.
class TwoPieceFile {
public:
    TwoPieceFile(const TestFolder& folder, const char* first, const char* second)
        : first_(first), second_(second) {
#ifdef _WIN32
        (void)folder;
        path_ = "\\\\.\\pipe\\tavin-two-pieces-" + std::to_string(GetCurrentProcessId());
        pipe_ = CreateNamedPipeA(path_.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                 4096, 4096, 0, nullptr);
        EXPECT_NE(pipe_, INVALID_HANDLE_VALUE);
        writer_ = std::thread([this] {
            ConnectNamedPipe(pipe_, nullptr);
            DWORD written = 0;
            WriteFile(pipe_, first_.data(), static_cast<DWORD>(first_.size()), &written, nullptr);
            Sleep(200);
            WriteFile(pipe_, second_.data(), static_cast<DWORD>(second_.size()), &written, nullptr);
            FlushFileBuffers(pipe_);
            CloseHandle(pipe_);
        });
#else
        path_ = folder.File("two pieces");
        EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
        // A reader that leaves after the first piece must cost the writer an error, not
        // the test program.
        previous_ = signal(SIGPIPE, SIG_IGN);
        writer_ = std::thread([this] {
            const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return;
            EXPECT_EQ(write(fd, first_.data(), first_.size()), static_cast<ssize_t>(first_.size()));
            usleep(200 * 1000);
            (void)!write(fd, second_.data(), second_.size());
            close(fd);
        });
#endif
    }
    ~TwoPieceFile() {
        writer_.join();
#ifndef _WIN32
        signal(SIGPIPE, previous_);
#endif
    }
    const std::string& Path() const {
        return path_;
    }

private:
    std::string first_, second_, path_;
    std::thread writer_;
#ifdef _WIN32
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
#else
    void (*previous_)(int) = nullptr;
#endif
};

TEST(PlatformFileTest, ReadIsWholeWhenTheFileDeliversInPieces) {
    TestFolder folder;
    std::string content;
    {
        TwoPieceFile file(folder, "[MISINFO]\n", "TIME_OUT=30\n");
        EXPECT_EQ(PlatformReadFile(file.Path().c_str(), 1024, &content), FileRead::kRead);
    }
    EXPECT_EQ(content, "[MISINFO]\nTIME_OUT=30\n");
}

// A file bigger than the reader's limit gives nothing of its content, whether the system
// tells its size (a file on disk) or not (a pipe, of which no more than one byte past the
// limit is read).
TEST(PlatformFileTest, ReadRefusesAFileBeyondTheLimit) {
    struct Row {
        const char* name;
        bool pipe;  // the pipe of 22 bytes in two pieces, else a file of fileSize bytes
        size_t fileSize;
        size_t limit;
        FileRead result;
        uint64_t size;
    };
    const Row rows[] = {
        {"file at the limit", false, 100, 100, FileRead::kRead, 100},
        {"file one byte over", false, 101, 100, FileRead::kTooBig, 101},
        {"empty file at a limit of nothing", false, 0, 0, FileRead::kRead, 0},
        {"pipe at the limit", true, 22, 22, FileRead::kRead, 22},
        {"pipe one byte over", true, 22, 21, FileRead::kTooBig, 22},
        {"pipe over the limit in its second piece", true, 22, 15, FileRead::kTooBig, 16},
        {"pipe over the limit in its first piece", true, 22, 5, FileRead::kTooBig, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestFolder folder;
        std::string content = "left from before";
        uint64_t size = 0;
        FileRead result;
        const std::string bytes =
            row.pipe ? "[MISINFO]\nTIME_OUT=30\n" : std::string(row.fileSize, 'x');
        if (row.pipe) {
            TwoPieceFile file(folder, "[MISINFO]\n", "TIME_OUT=30\n");
            result = PlatformReadFile(file.Path().c_str(), row.limit, &content, &size);
        } else {
            folder.Write("t.ini", bytes);
            result = PlatformReadFile(folder.File("t.ini").c_str(), row.limit, &content, &size);
        }
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(size, row.size);
        EXPECT_EQ(content, row.result == FileRead::kRead ? bytes : "");
    }
    TestFolder folder;
    std::string content;
    EXPECT_EQ(PlatformReadFile(folder.File("missing").c_str(), 100, &content),
              FileRead::kNotOpened);
}

std::string Joined(const TestFolder& folder, const char* name, const char* inside = nullptr) {
    std::string path = folder.File(name);
    if (inside != nullptr) path += kPathSep + std::string(inside);
    return path;
}

// True means the file is not there afterwards, whatever the reason; false that it still is.
TEST(PlatformFileTest, DeleteSaysWhetherTheFileIsGone) {
    TestFolder folder;
    folder.Write("there", "x");
    ASSERT_TRUE(PlatformCreateDirectory(Joined(folder, "a folder").c_str()));
    EXPECT_TRUE(PlatformDeleteFile(Joined(folder, "there").c_str()));
    EXPECT_FALSE(folder.Exists("there"));
    EXPECT_TRUE(PlatformDeleteFile(Joined(folder, "never there").c_str()));
    // The journal and the marker live in folders that a till may not have yet.
    EXPECT_TRUE(PlatformDeleteFile(Joined(folder, "no such folder", "file").c_str()));
    // Bad row: a folder is no file and stays.
    EXPECT_FALSE(PlatformDeleteFile(Joined(folder, "a folder").c_str()));
    EXPECT_TRUE(PlatformDirectoryExists(Joined(folder, "a folder").c_str()));
}

// The second writer of AppendsOfTwoProcessesNeverCutOrOverwriteEachOther: the test program
// started again for that test alone, with the shared file's path in this variable.
constexpr char kAppenderVariable[] = "TAVIN_TEST_SECOND_APPENDER";
constexpr int kAppendThreads = 8;
constexpr int kAppendLines = 300;

std::string OwnProgramPath() {
#ifdef _WIN32
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, length < sizeof path ? length : 0);
#else
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return std::string(path, length > 0 ? static_cast<size_t>(length) : 0);
#endif
}

void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
    SetEnvironmentVariableA(name, value);  // what a started program inherits
#else
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
#endif
}

// Lines of every length up to a few dozen bytes from many threads at once: the even ones
// keep the file open as a call does, the odd ones open it for every line as a line outside
// a call does.
void AppendLinesFromThreads(const std::string& path, char writer) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kAppendThreads; ++t) {
        threads.emplace_back([&path, writer, t] {
            const AppendFile held =
                t % 2 == 0 ? PlatformOpenAppendFile(path.c_str()) : kNoAppendFile;
            for (int i = 0; i < kAppendLines; ++i) {
                const std::string line = std::string("[") + writer + "-" + std::to_string(t) + "-" +
                                         std::to_string(i) + "]" + std::string(i % 61, 'x') +
                                         kTextLineEnd;
                const bool written =
                    held != kNoAppendFile
                        ? PlatformWriteAppendFile(held, line.data(), line.size())
                        : PlatformAppendFile(path.c_str(), line.data(), line.size());
                EXPECT_TRUE(written) << line;
            }
            PlatformCloseAppendFile(held);
        });
    }
    for (std::thread& thread : threads) thread.join();
}

// Two host programs on one folder write one day's log, each from several threads: every
// line of both lands whole at the end of the file, none cut by another nor written over.
TEST(PlatformFileTest, AppendsOfTwoProcessesNeverCutOrOverwriteEachOther) {
    if (const char* shared = getenv(kAppenderVariable)) {
        // The second process: it says it has started, and writes at once.
        const std::string started = std::string(shared) + ".started";
        ASSERT_TRUE(PlatformAppendFile(started.c_str(), "", 0));
        AppendLinesFromThreads(shared, 'B');
        return;
    }
    TestFolder folder;
    const std::string path = folder.File("shared.txt");
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    SetVariable(kAppenderVariable, path.c_str());
    ChildProcess second =
        ChildProcess::Start({OwnProgramPath(), std::string("--gtest_filter=") +
                                                   test->test_suite_name() + "." + test->name()});
    SetVariable(kAppenderVariable, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!folder.Exists("shared.txt.started") && second.Running() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(folder.Exists("shared.txt.started")) << "the second process did not start";
    AppendLinesFromThreads(path, 'A');
    ASSERT_EQ(second.Wait(), 0);

    const std::vector<std::string> lines = Lines(folder.ReadText("shared.txt"));
    const std::regex whole(R"(\[[AB]-\d+-\d+\]x*)");
    size_t cut = 0;
    for (const std::string& line : lines) cut += std::regex_match(line, whole) ? 0 : 1;
    EXPECT_EQ(cut, 0u) << "lines cut or written over";
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size());
    EXPECT_EQ(lines.size(), static_cast<size_t>(2 * kAppendThreads * kAppendLines));
}

// The other process of KeptLockFileStillSerialisesAfterItWasDeletedOrReplaced: the test
// program started again for that test alone, with "hold:PATH" (take the lock, say so, keep it
// till told) or "try:PATH" (try for a moment; the result is the exit status).
constexpr char kLockHolderVariable[] = "TAVIN_TEST_LOCK_HOLDER";

bool WaitForFile(const std::string& path, ChildProcess* child) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!PlatformFileExists(path.c_str()) && (child == nullptr || child->Running()) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return PlatformFileExists(path.c_str());
}

ChildProcess StartLockHolder(const std::string& what) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    SetVariable(kLockHolderVariable, what.c_str());
    ChildProcess child =
        ChildProcess::Start({OwnProgramPath(), std::string("--gtest_filter=") +
                                                   test->test_suite_name() + "." + test->name()});
    SetVariable(kLockHolderVariable, nullptr);
    return child;
}

// A process keeps its lock file open from call to call. Deleted or replaced by another file
// between two calls, it still makes two processes take turns: POSIX finds the path naming
// another file and locks that one; Windows refuses to delete or replace the kept file.
TEST(PlatformFileLockTest, KeptLockFileStillSerialisesAfterItWasDeletedOrReplaced) {
    if (const char* what = getenv(kLockHolderVariable)) {
        const char* colon = strchr(what, ':');
        ASSERT_NE(colon, nullptr);
        const std::string how(what, colon);
        const std::string path(colon + 1);
        FileLockHandle lock = kNoFileLock;
        if (how == "try")
            std::exit(static_cast<int>(PlatformTakeFileLock(path.c_str(), 200, &lock)));
        ASSERT_EQ(PlatformTakeFileLock(path.c_str(), 10000, &lock), FileLockResult::kTaken);
        ASSERT_TRUE(PlatformAppendFile((path + ".held").c_str(), "", 0));
        ASSERT_TRUE(WaitForFile(path + ".release", nullptr));
        PlatformReleaseFileLock(lock);
        std::exit(0);
    }
    struct Row {
        const char* name;
        void (*change)(const TestFolder& folder, const std::string& path);
    };
    const Row rows[] = {
        {"deleted",
         [](const TestFolder&, const std::string& path) {
             std::error_code refused;  // on Windows
             std::filesystem::remove(path, refused);
         }},
        {"replaced",
         [](const TestFolder& folder, const std::string& path) {
             folder.Write("another", "");
             std::error_code refused;
             std::filesystem::rename(folder.File("another"), path, refused);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestFolder folder;
        const std::string path = folder.File("ABMCS.lock");
        FileLockHandle lock = kNoFileLock;
        // The process's first call: the file is opened, and kept.
        ASSERT_EQ(PlatformTakeFileLock(path.c_str(), 0, &lock), FileLockResult::kTaken);
        PlatformReleaseFileLock(lock);
        row.change(folder, path);

        // The other process holds the lock: this one waits for it.
        ChildProcess holder = StartLockHolder("hold:" + path);
        ASSERT_TRUE(WaitForFile(path + ".held", &holder)) << "the holder did not take the lock";
        EXPECT_EQ(PlatformTakeFileLock(path.c_str(), 200, &lock), FileLockResult::kBusy);
        folder.Write("ABMCS.lock.release", "");
        ASSERT_EQ(holder.Wait(), 0);

        // This one holds it: the other waits.
        ASSERT_EQ(PlatformTakeFileLock(path.c_str(), 5000, &lock), FileLockResult::kTaken);
        ChildProcess other = StartLockHolder("try:" + path);
        EXPECT_EQ(other.Wait(), static_cast<int>(FileLockResult::kBusy));
        PlatformReleaseFileLock(lock);
    }
}

// The print files are written with the system's line end and read back for the printer:
// the reader must give back every text the writer got, a CR LF of its own included.
TEST(TextFileTest, ReadBackGivesTheTextThatWasWritten) {
    for (const char* text : {"", "one\n", "\n\ntwo\n", "cut\r\n", "lone\rcr", "no end"}) {
        SCOPED_TRACE(text);
        std::string bytes;
        AppendTextForDisk(&bytes, text, strlen(text));
        EXPECT_EQ(TextFromDisk(bytes), text);
    }
}

#ifndef _WIN32
std::string ContentOf(const std::string& path) {
    std::string content;
    PlatformReadFile(path.c_str(), 1024, &content);
    return content;
}

// The journal's temporary file holds what a reversal must send again: it is made afresh,
// for the owner alone, whatever stood in its place.
TEST(PlatformFileTest, DurableReplacementMakesItsTemporaryFileAfresh) {
    struct Row {
        const char* name;
        void (*place)(const TestFolder& folder, const std::string& temporary);
    };
    const Row rows[] = {
        {"one left readable by all",
         [](const TestFolder&, const std::string& temporary) {
             const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(fchmod(fd, 0644), 0);
             close(fd);
         }},
        {"a link to a file elsewhere",
         [](const TestFolder& folder, const std::string& temporary) {
             ASSERT_EQ(symlink(folder.File("elsewhere").c_str(), temporary.c_str()), 0);
         }},
        {"a link to nowhere",
         [](const TestFolder& folder, const std::string& temporary) {
             ASSERT_EQ(symlink(folder.File("nowhere").c_str(), temporary.c_str()), 0);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestFolder folder;
        folder.Write("elsewhere", "not the journal's");
        const std::string path = folder.File("PENDING");
        row.place(folder, path + ".tmp");
        ASSERT_TRUE(PlatformReplaceFileDurably(path.c_str(), "entry", 5));
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(ContentOf(path), "entry");
        EXPECT_EQ(ContentOf(folder.File("elsewhere")), "not the journal's");
        EXPECT_FALSE(folder.Exists("nowhere"));
        EXPECT_NE(lstat((path + ".tmp").c_str(), &st), 0);
    }
}

// What PlatformTakeFileLock gives in a process of another account: fork, become that
// account (and its file creation mask), try; the result comes back as the exit status.
// `held` (when not null) keeps the lock until a byte arrives on it, after telling `taken`.
int TakeLockAs(uid_t account, const std::string& path, unsigned waitMs, int taken = -1,
               int held = -1) {
    const pid_t child = fork();
    if (child == 0) {
        umask(077);
        if (setgid(account) != 0 || setuid(account) != 0) _exit(100);
        FileLockHandle lock = kNoFileLock;
        const auto result = static_cast<char>(PlatformTakeFileLock(path.c_str(), waitMs, &lock));
        if (taken >= 0) {
            (void)!write(taken, &result, 1);
            char go;
            (void)!read(held, &go, 1);
        }
        PlatformReleaseFileLock(lock);
        _exit(result);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Two tills that use one library folder under two accounts take turns on its lock file,
// whichever made it, with whatever mask, and one left by an earlier version for its owner
// alone.
TEST(PlatformFileLockTest, TillsOfTwoAccountsTakeTurns) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the two tills as two accounts";
    constexpr uid_t kFirst = 47101;
    constexpr uid_t kSecond = 47102;
    for (const bool leftOwnerOnly : {false, true}) {
        SCOPED_TRACE(leftOwnerOnly ? "left for its owner alone" : "made by the first till");
        TestFolder folder;
        ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);  // both accounts use the folder
        const std::string path = folder.File("ABMCS.lock");
        if (leftOwnerOnly) {
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(fchown(fd, kFirst, kFirst), 0);
            ASSERT_EQ(fchmod(fd, 0600), 0);
            close(fd);
        }
        int taken[2];
        int held[2];
        ASSERT_EQ(pipe(taken), 0);
        ASSERT_EQ(pipe(held), 0);
        std::thread first([&] {
            EXPECT_EQ(TakeLockAs(kFirst, path, 0, taken[1], held[0]),
                      static_cast<int>(FileLockResult::kTaken));
        });
        char result = 0;
        ASSERT_EQ(read(taken[0], &result, 1), 1);
        EXPECT_EQ(result, static_cast<char>(FileLockResult::kTaken));
        EXPECT_EQ(TakeLockAs(kSecond, path, 100), static_cast<int>(FileLockResult::kBusy));
        ASSERT_EQ(write(held[1], "x", 1), 1);
        first.join();
        EXPECT_EQ(TakeLockAs(kSecond, path, 100), static_cast<int>(FileLockResult::kTaken));
        for (const int fd : {taken[0], taken[1], held[0], held[1]}) close(fd);
    }
}

// A lock file that is no plain file of the folder is not followed, nor changed.
TEST(PlatformFileLockTest, LinkInThePlaceOfTheLockFileIsNotFollowed) {
    TestFolder folder;
    folder.Write("elsewhere", "");
    ASSERT_EQ(chmod(folder.File("elsewhere").c_str(), 0600), 0);
    const std::string path = folder.File("ABMCS.lock");
    ASSERT_EQ(symlink(folder.File("elsewhere").c_str(), path.c_str()), 0);
    FileLockHandle lock = kNoFileLock;
    EXPECT_EQ(PlatformTakeFileLock(path.c_str(), 0, &lock), FileLockResult::kNoLockFile);
    PlatformReleaseFileLock(lock);
    struct stat st {};
    ASSERT_EQ(stat(folder.File("elsewhere").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A byte that is no GBK where the buffer has just filled up: the text ends inside it.
TEST(TextEncodingTest, GbkToUtf8KeepsItsTerminatorInsideTheBuffer) {
    struct Row {
        const char* gbk;
        size_t size;
        const char* utf8;
    };
    const Row rows[] = {
        {"ab\xff", 3, "ab"},
        {"ab\xffxyz", 3, "ab"},
        {"\xc4\xe3\xff", 4, "\xe4\xbd\xa0"},  // the one character fills it
        {"a\xffz", 4, "a?z"},                 // room enough: the byte shows as '?'
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.gbk);
        std::vector<char> buffer(row.size + 8, '#');
        const size_t length = PlatformGbkToUtf8(row.gbk, buffer.data(), row.size);
        EXPECT_EQ(std::string(buffer.data()), row.utf8);
        EXPECT_EQ(length, strlen(row.utf8));
        EXPECT_EQ(std::string(buffer.data() + row.size, 8), std::string(8, '#'));
    }
}

// What a message box shows on standard error, where no window system is: the cashier reads
// it in the character set of the terminal that the environment names.
TEST(TextEncodingTest, MessageBoxOnStandardErrorSpeaksTheTerminalsCharacterSet) {
    struct Row {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        std::string shown;
    };
    const std::string gbk = "[\xb4\xed\xce\xf3] \xca\xe4\xc8\xeb";  // [错误] 输入
    const std::string utf8 = u8"[错误] 输入";
    const Row rows[] = {
        {nullptr, nullptr, "zh_CN.UTF-8", utf8},
        {nullptr, nullptr, "zh_CN.GBK", gbk},
        {nullptr, nullptr, "zh_CN.gb18030", gbk},
        {"zh_CN.GB2312", nullptr, "en_US.UTF-8", gbk},  // LC_ALL first
        {"", "zh_CN.GBK", "en_US.UTF-8", gbk},          // an empty one does not count
        {nullptr, "en_US.utf8@euro", "zh_CN.GBK", utf8},
        {nullptr, nullptr, "C", utf8},  // no character set named: UTF-8, as mis-host prints
        {nullptr, nullptr, nullptr, utf8},
    };
    RecordedMessageBoxes::Uninstall();
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::vector<std::string> saved;
    for (const char* name : names) {
        const char* value = getenv(name);
        saved.push_back(value != nullptr ? value : "\1");
    }
    TestFolder folder;
    const std::string path = folder.Path() + "/stderr";
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.lang != nullptr ? row.lang : "-"));
        const char* values[] = {row.lcAll, row.lcCtype, row.lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i] != nullptr)
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        fflush(stderr);
        const int kept = dup(2);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(file, 0);
        dup2(file, 2);
        close(file);
        const int answer = PlatformMessageBox("\xca\xe4\xc8\xeb", "\xb4\xed\xce\xf3", 0, nullptr);
        fflush(stderr);
        dup2(kept, 2);
        close(kept);
        EXPECT_EQ(answer, kIdOk);
        EXPECT_EQ(ContentOf(path), row.shown + "\n");
    }
    for (int i = 0; i < 3; ++i) {
        if (saved[i] != "\1")
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
    RecordedMessageBoxes::Install();
}
#endif

// Whether a program that the host starts would get the socket too (and hold the gateway's
// connection or the port open after the library closed it).
bool Inheritable(SocketHandle socket) {
#ifdef _WIN32
    DWORD flags = 0;
    return GetHandleInformation(reinterpret_cast<HANDLE>(socket), &flags) == 0 ||
           (flags & HANDLE_FLAG_INHERIT) != 0;
#else
    const int flags = fcntl(static_cast<int>(socket), F_GETFD);
    return flags < 0 || (flags & FD_CLOEXEC) == 0;
#endif
}

TEST(PlatformSocketTest, NoSocketPassesToAChildProcess) {
    ASSERT_EQ(PlatformSocketsStartup(), 0);
    uint16_t port = 0;
    const SocketHandle listener = PlatformTcpListen("127.0.0.1", 0, &port);
    ASSERT_NE(listener, kInvalidSocket);
    const SocketHandle client = PlatformTcpSocket();
    ASSERT_NE(client, kInvalidSocket);
    ASSERT_EQ(PlatformSocketConnect(client, "127.0.0.1", port, 5000), kConnectOk);
    ASSERT_TRUE(PlatformSocketWaitReadable(listener, 5000));
    const SocketHandle accepted = PlatformSocketAccept(listener);
    ASSERT_NE(accepted, kInvalidSocket);
    EXPECT_FALSE(Inheritable(client)) << "the gateway connection";
    EXPECT_FALSE(Inheritable(listener)) << "a listener";
    EXPECT_FALSE(Inheritable(accepted)) << "an accepted connection";
    PlatformSocketClose(accepted);
    PlatformSocketClose(client);
    PlatformSocketClose(listener);
}

}  // namespace
