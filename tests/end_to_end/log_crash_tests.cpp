// A host killed in the middle of a call: every line the library logged before the kill is
// in the day's file, although the call still held the file open.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "gateway_sim/gateway_sim.h"
#include "platform/files.h"
#include "support/child_process.h"
#include "support/test_folder.h"

namespace {

constexpr char kPayment[] = "1|1000|OP1|||C1|SHOP1|281234567890123456|1|";
constexpr const char* kLibraryName =
#ifdef _WIN32
    "tavininterfaceqr.dll";
#else
    "libtavininterfaceqr.so";
#endif

class LogOfAKilledHost : public testing::TestWithParam<int> {
protected:
    LogOfAKilledHost() : sim_(GetParam()) {}
    void SetUp() override {
        ASSERT_TRUE(sim_.Start());
        std::filesystem::copy_file(TAVIN_LIBRARY_PATH, folder_.File(kLibraryName));
        const std::string port = std::to_string(sim_.Port());
        folder_.Write("mis.ini",
                      "[MISINFO]\nTIME_OUT=30\nSILENCERUN=1\nMIS_SERVER_IP=127.0.0.1\n"
                      "MIS_SERVER_PORT=" +
                          port + "\n[WAINFO]\nMISMODE=" + std::to_string(GetParam()) +
                          "\nQRSERVERPORT=" + port + "\n");
    }
    void TearDown() override { sim_.Stop(); }
    TestFolder folder_;
    gateway_sim::Simulator sim_;
};

TEST_P(LogOfAKilledHost, KeepsTheLinesLoggedBeforeTheKill) {
    sim_.QueueFault({gateway_sim::FaultKind::kNeverAnswer, 0, "", ""});
    ChildProcess host =
        ChildProcess::Start({TAVIN_MIS_HOST, "--lib", folder_.File(kLibraryName), kPayment});
    // The request reaches the gateway only after its frame was logged; the call then waits
    // for the reply, its log file open, till the kill.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sim_.Exchanges().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(sim_.Exchanges().size(), 1u);
    host.Kill();
    EXPECT_EQ(host.Wait(), -1);

    const std::string log = folder_.ReadBinary(folder_.TodayLogName());
    const size_t sent = log.find("]szSendBuf2:");
    ASSERT_NE(sent, std::string::npos) << log;
    // Whole lines only: the last one ends where its line end does.
    const std::string end = kTextLineEnd;
    ASSERT_GE(log.size(), end.size());
    EXPECT_EQ(log.substr(log.size() - end.size()), end);
    EXPECT_EQ(folder_.HistoryText(), "");
}

INSTANTIATE_TEST_SUITE_P(Framings, LogOfAKilledHost, testing::Values(0, 1));

}  // namespace
