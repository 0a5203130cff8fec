// Whole calls in a library folder held in memory (the fuzz targets' folder): every file a
// call reads or writes, the journal's held entry and the print file among them, stays in
// memory, and the disk folder that the module path names stays empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gateway_sim/gateway_sim.h"
#include "support/abmcs_call.h"
#include "support/memory_folder.h"
#include "support/test_folder.h"

namespace {

constexpr char kPayment[] = "1|1250|OP1|||C1|SHOP1|281234567890123456|1|";

TEST(CallInMemory, TouchesNoDisk) {
    gateway_sim::Simulator sim(0);
    ASSERT_TRUE(sim.Start());
    const TestFolder disk;
    {
        MemoryFolder memory(disk.Path());
        memory.Write("mis.ini",
                     "[MISINFO]\nSILENCERUN=1\nMIS_SERVER_IP=127.0.0.1\nTIME_OUT=1\n"
                     "PENDINGJOURNAL=1\n[WAINFO]\nMISMODE=0\nQRSERVERPORT=" +
                         std::to_string(sim.Port()) + "\n");
        const AbmcsAnswer paid = CallAbmcs(kPayment);
        EXPECT_EQ(paid.status, 0);
        ASSERT_FALSE(paid.fields.empty());
        EXPECT_EQ(paid.fields.at(0), "00") << paid.response;
        EXPECT_NE(memory.Content(disk.TodayLogName()).find("-->"), std::string::npos);
        EXPECT_FALSE(memory.Content(disk.TodayHistoryName()).empty());
        EXPECT_FALSE(memory.Content("Print.txt").empty());
        EXPECT_TRUE(memory.Exists("ABMCS.lock"));
        EXPECT_FALSE(memory.Exists("PENDING"));

        // No answer: the payment is reversed, and with no answer to that either its entry
        // stays for the next call.
        for (int i = 0; i < 4; ++i)
            sim.QueueFault({gateway_sim::FaultKind::kCloseWithoutAnswer, 0, "", ""});
        CallAbmcs(kPayment);
        EXPECT_TRUE(memory.Exists("PENDING"));
        EXPECT_FALSE(memory.Exists("PENDING.tmp"));
    }
    sim.Stop();
    EXPECT_TRUE(std::filesystem::is_empty(disk.Path()));
}

}  // namespace
