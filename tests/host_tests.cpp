// A host's view: the built library loaded by path from a folder of its own, called
// through the public header's prototype and calling convention.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "abmcs.h"
#include "platform/platform.h"
#include "support/test_folder.h"

#ifndef TAVIN_LIBRARY_PATH
#error "TAVIN_LIBRARY_PATH names the built library"
#endif

namespace {

class HostTest : public testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path built(TAVIN_LIBRARY_PATH);
        libraryPath_ = folder_.File(built.filename().string());
        std::filesystem::copy_file(built, libraryPath_);
        // The loaded copy has no test seams set: it finds its folder from its own file.
        folder_.Write("mis.ini", "[MISINFO]\nSILENCERUN=1\n[WAINFO]\nPACKOUTFLAG=1\n");
        library_ = PlatformLoadLibrary(libraryPath_.c_str());
        ASSERT_NE(library_, nullptr) << libraryPath_;
        abmcs_ = reinterpret_cast<AbmcsProc>(PlatformLibrarySymbol(library_, "Abmcs"));
        ASSERT_NE(abmcs_, nullptr);
    }
    void TearDown() override { PlatformFreeLibrary(library_); }

    TestFolder folder_;
    std::string libraryPath_;
    void* library_ = nullptr;
    AbmcsProc abmcs_ = nullptr;
};

TEST_F(HostTest, AnswersFromItsOwnFolder) {
    char response[ABMCS_RESPONSE_BUFFER_SIZE];
    ASSERT_EQ(abmcs_("L|100|op|||c01||||", response), 0);
    const auto fields = SplitFields(response);
    ASSERT_EQ(fields.size(), 13u) << response;
    EXPECT_EQ(fields[0], "0");
    EXPECT_EQ(fields[1], "00");
    EXPECT_EQ(fields[4], "000000000100");
    EXPECT_EQ(fields[9], "交易成功");
    // Settings, log and everything else live beside the library file.
    EXPECT_NE(folder_.LogText().find("]-->L|100|op|||c01||||"), std::string::npos);
}

TEST_F(HostTest, RepeatedCallsKeepTheCallersStackIntact) {
    // A wrong calling convention shows as a corrupted stack after many calls.
    char response[ABMCS_RESPONSE_BUFFER_SIZE];
    int sum = 0;
    for (int i = 0; i < 50; ++i) sum += abmcs_("X|1|", response);
    EXPECT_EQ(sum, 50 * -10);
}

}  // namespace
