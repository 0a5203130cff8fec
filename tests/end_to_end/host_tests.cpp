// A host's view: the built library loaded by path from a folder of its own, called
// through the public header's prototype and calling convention.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "abmcs.h"
#include "core/module_path.h"
#include "gateway_sim/gateway_sim.h"
#include "platform/files.h"
#include "platform/libraries.h"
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

// A copy of the library in a folder as deep as the system lets its files lie (natively
// more than 300 characters): it finds its folder from its own file and reads its settings,
// reaches the gateway and logs and prints there.
TEST(DeepFolderHostTest, ACopyInADeepFolderWorksThere) {
    const size_t longest = kPathMax - 1 - 1 - kLongestPathInModuleFolder;
    gateway_sim::Simulator sim(0);
    ASSERT_TRUE(sim.Start());
    for (const size_t length : {longest < 350 ? size_t{200} : size_t{350}, longest}) {
        SCOPED_TRACE(length);
        TestFolder folder(length);
        ASSERT_EQ(folder.Path().size(), length);
        const std::filesystem::path built(TAVIN_LIBRARY_PATH);
        const std::string copy = folder.File(built.filename().string());
        std::filesystem::copy_file(built, copy);
        const std::string port = std::to_string(sim.Port());
        folder.Write("mis.ini",
                     "[MISINFO]\nSILENCERUN=1\nMIS_SERVER_IP=127.0.0.1\nTIME_OUT=5\n"
                     "[WAINFO]\nMISMODE=0\nQRSERVERPORT=" +
                         port + "\n");
        void* library = PlatformLoadLibrary(copy.c_str());
        ASSERT_NE(library, nullptr) << copy;
        const auto abmcs = reinterpret_cast<AbmcsProc>(PlatformLibrarySymbol(library, "Abmcs"));
        ASSERT_NE(abmcs, nullptr);
        char response[ABMCS_RESPONSE_BUFFER_SIZE];
        EXPECT_EQ(abmcs("1|1250|OP1|||C1|SHOP1|281234567890123456|1|", response), 0);
        PlatformFreeLibrary(library);
        EXPECT_EQ(SplitFields(response).at(0), "00") << response;
        EXPECT_EQ(sim.Exchanges().size(), 1u);
        sim.ClearExchanges();
        EXPECT_NE(folder.LogText().find("]配置文件路径[" + folder.File("mis.ini") + "]"),
                  std::string::npos);
        EXPECT_EQ(Lines(folder.HistoryText()).size(), 1u);
        EXPECT_TRUE(folder.Exists("Print.txt"));
    }
    sim.Stop();
}

}  // namespace
