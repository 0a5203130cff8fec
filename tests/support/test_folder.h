// A private folder that stands in for the library's own folder during one test: the
// module path (and g_szModulePath) point into it, so settings, log, history and marker
// files land there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TestFolder {
public:
    TestFolder();
    // A folder whose path has exactly `pathLength` characters, made of nested folders (a
    // shorter length than the temporary folder's own gives that one).
    explicit TestFolder(size_t pathLength);
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const;  // path of a file in the folder

    void Write(const std::string& name, const std::string& content) const;
    bool Exists(const std::string& name) const;
    void Remove(const std::string& name) const;

    // Files in text mode, as the library writes them, or "" when absent.
    std::string ReadText(const std::string& name) const;
    std::string ReadBinary(const std::string& name) const;  // every byte as on disk
    std::string LogText() const;                            // today's log file
    std::string HistoryText() const;                        // today's history file
    std::string TodayLogName() const;
    std::string TodayHistoryName() const;

private:
    std::string top_;  // the folder made in the temporary folder
    std::string path_;
    std::string moduleFile_;
};

// A loopback port on which nobody listens, and nobody can: the process holds it bound
// without listening, so a connect is refused at once. A port that was merely free a moment
// ago may be taken by a simulator of a test running beside this one.
uint16_t ClosedLoopbackPort();

// Today's local date as YYYYMMDD.
std::string Today();

// Message boxes shown since the last Clear, instead of on the screen.
struct RecordedMessageBoxes {
    static void Install();
    static void Uninstall();
    static void Clear();
    static const std::vector<std::string>& Texts();
};

// Splits a '|'-terminated string into its fields (text after the last '|' is dropped).
std::vector<std::string> SplitFields(const std::string& text);

// Lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);
