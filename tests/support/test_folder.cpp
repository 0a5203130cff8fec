#include "support/test_folder.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/clock_text.h"
#include "core/module_path.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/test_hooks.h"

namespace fs = std::filesystem;

namespace {
std::vector<std::string> g_boxes;

int RecordBox(const char* text, const char*, unsigned) {
    // A null text is kept as "", so each box shown still counts as one entry.
    g_boxes.emplace_back(text != nullptr ? text : "");
    return kIdOk;
}
}  // namespace

TestFolder::TestFolder() : TestFolder(0) {}

TestFolder::TestFolder(size_t pathLength) {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path dir = fs::temp_directory_path() /
                   ("tavin-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    top_ = dir.string();
    path_ = top_;
    // Each level costs its separator; every level but the last leaves room for one more of
    // a character at least, and none is longer than a folder name may be.
    while (path_.size() < pathLength) {
        const size_t left = pathLength - path_.size();
        size_t name = left - 1;
        if (name > 200) name = left - 1 - 200 >= 2 ? 200 : 100;
        path_ += kPathSep + std::string(name, 'd');
    }
    fs::create_directories(path_);
    moduleFile_ = File("tavininterfaceqr.dll");
    PlatformSetModuleFilePathForTest(moduleFile_.c_str());
}

TestFolder::~TestFolder() {
    PlatformSetModuleFilePathForTest(nullptr);
    // Windows refuses to delete the lock file that the calls of the test left open.
    PlatformCloseKeptFileLocks();
    std::error_code ignored;
    fs::remove_all(top_, ignored);
}

std::string TestFolder::File(const std::string& name) const {
    return path_ + kPathSep + name;
}

void TestFolder::Write(const std::string& name, const std::string& content) const {
    std::ofstream(File(name), std::ios::binary) << content;
}

bool TestFolder::Exists(const std::string& name) const {
    return fs::exists(File(name));
}

void TestFolder::Remove(const std::string& name) const {
    std::error_code ignored;
    fs::remove(File(name), ignored);
}

std::string TestFolder::ReadText(const std::string& name) const {
    std::ifstream in(File(name));  // text mode: CR LF reads as "\n"
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string TestFolder::ReadBinary(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string TestFolder::TodayLogName() const {
    return std::string("log") + kPathSep + "TavinInterfaceLog." + Today() + ".txt";
}

std::string TestFolder::TodayHistoryName() const {
    return std::string("log") + kPathSep + "QmxTransHistory." + Today();
}

std::string TestFolder::LogText() const {
    return ReadText(TodayLogName());
}

std::string TestFolder::HistoryText() const {
    return ReadText(TodayHistoryName());
}

std::string Today() {
    // Eight digits and the terminating null.
    char date[9];
    GetTimeString(date, sizeof date, "%Y%m%d");
    return date;
}

void RecordedMessageBoxes::Install() {
    g_boxes.clear();
    PlatformSetMessageBoxHook(&RecordBox);
}

void RecordedMessageBoxes::Uninstall() {
    PlatformSetMessageBoxHook(nullptr);
}

void RecordedMessageBoxes::Clear() {
    g_boxes.clear();
}

const std::vector<std::string>& RecordedMessageBoxes::Texts() {
    return g_boxes;
}

std::vector<std::string> SplitFields(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    // "1||x|" gives "1", "" and "x": an empty field keeps its place, and a text without a bar
    // gives no fields.
    for (size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
        fields.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    return fields;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}
