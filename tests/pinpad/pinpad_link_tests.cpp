// The hand-over to the PIN pad library, against a stand-in built by the tests that records
// every call in its own folder and answers what the test chooses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/module_path.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "pinpad/pin_print.h"
#include "pinpad/pinpad_frame.h"
#include "platform/libraries.h"
#include "support/test_folder.h"
#include "support/test_call.h"

namespace {

// Gives two lowercase digits per byte with no separator, so the text is twice as long as the byte
// count.
std::string Hex(const unsigned char* bytes, int length) {
    std::string text;
    char pair[3];
    for (int i = 0; i < length; ++i) {
        snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

class PinpadLinkTest : public testing::Test {
protected:
    void SetUp() override {
        RecordedMessageBoxes::Clear();
        memset(&TestRecord(), 0, sizeof TestRecord());
        TestRecord().TransType = kTransPayment;
        TestRecord().ChannelNo = 2;
        TestRecord().Amount = 1250;
        TestRecord().PayAmount = 1250;
        CopyField(TestRecord().TransDate, "20261223");
        CopyField(TestRecord().TransTime, "093000");
        CopyField(TestRecord().TraceNo, "000011");
        CopyField(TestSettings().PINPAD_COM, "COM7");
        TestSettings().PINPAD_BRAD_RATE = 9600;
    }
    // Puts a stand-in beside the library (the test folder), as the PIN pad library would lie.
    void InstallDouble(const char* path) {
        std::filesystem::copy_file(path, folder_.File(kPinpadLibraryFileName),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::string Calls() const { return folder_.ReadText("calls.txt"); }
    // The frame the library should get for TransQr.
    std::string ExpectedFrame() {
        PinPrintRecord print{};
        OrigTransType(&print, &TestRecord());
        const int length = PackPinPrint(&print, TestSettings());
        unsigned char frame[kPinpadBufferSize];
        const int framed = FramePinpadMessage(print.Message, length, frame, sizeof frame);
        return Hex(frame, framed);
    }
    TestFolder folder_;
};

TEST_F(PinpadLinkTest, OneFrameWithThePortAndBaudOfTheSettings) {
    InstallDouble(TAVIN_PINPAD_DOUBLE);
    const std::string frame = ExpectedFrame();
    EXPECT_EQ(PinpadPrint(&TestRecord(), TestSettings(), TestLibraryFolder()), 0);
    EXPECT_EQ(Calls(), "port=COM7 baud=9600 reserved=0 length=" + std::to_string(frame.size() / 2) +
                           " frame=" + frame + "\n");
    EXPECT_NE(folder_.LogText().find("]nLength = [2]\n"), std::string::npos);
    EXPECT_NE(folder_.LogText().find("]PinpadPrint End OK ...\n"), std::string::npos);
    EXPECT_TRUE(RecordedMessageBoxes::Texts().empty());
}

TEST_F(PinpadLinkTest, BaudRateZeroIsTheLibrarysDefault) {
    InstallDouble(TAVIN_PINPAD_DOUBLE);
    TestSettings().PINPAD_BRAD_RATE = 0;
    PinpadPrint(&TestRecord(), TestSettings(), TestLibraryFolder());
    EXPECT_EQ(Calls().rfind("port=COM7 baud=115200 reserved=0 ", 0), 0u) << Calls();
}

// The library opens the port itself: it gets the name of the settings whole, a port of
// ten and above (a USB serial adapter's) too.
TEST_F(PinpadLinkTest, PortNameOfTheSettingsReachesTheLibraryWhole) {
    InstallDouble(TAVIN_PINPAD_DOUBLE);
    folder_.Write("mis.ini", "[MISINFO]\nPINPAD_COM=COM12\nPINPAD_BRAD_RATE=9600\n");
    ASSERT_EQ(ReadTestSettings(), 0);
    EXPECT_EQ(PinpadPrint(&TestRecord(), TestSettings(), TestLibraryFolder()), 0);
    EXPECT_EQ(Calls().rfind("port=COM12 baud=9600 ", 0), 0u) << Calls();
}

struct FailureRow {
    const char* name;
    const char* library;  // nullptr: no library at all
    int answer;           // what the stand-in returns
    int result;
    const char* messageBox;
};

const FailureRow kFailureRows[] = {
    {"no library", nullptr, 0, -1, "加载动态库TavinCom.dll失败!"},
    {"no entry point", TAVIN_PINPAD_DOUBLE_NO_ENTRY, 0, -1, "动态库无此函数!"},
    {"the PIN pad refuses", TAVIN_PINPAD_DOUBLE, 7, 7, nullptr},
};

TEST_F(PinpadLinkTest, FailuresComeBackAsTheirResults) {
    for (const FailureRow& row : kFailureRows) {
        SCOPED_TRACE(row.name);
        RecordedMessageBoxes::Clear();
        folder_.Remove(kPinpadLibraryFileName);
        if (row.library != nullptr) InstallDouble(row.library);
        folder_.Write("result.txt", std::to_string(row.answer));
        EXPECT_EQ(PinpadPrint(&TestRecord(), TestSettings(), TestLibraryFolder()), row.result);
        if (row.messageBox != nullptr) {
            EXPECT_EQ(RecordedMessageBoxes::Texts(), std::vector<std::string>{row.messageBox});
            // What the cashier was told is in the log for support to read.
            EXPECT_NE(folder_.LogText().find("]MessageBox[" + std::string(row.messageBox) + "]\n"),
                      std::string::npos)
                << folder_.LogText();
        } else {
            EXPECT_TRUE(RecordedMessageBoxes::Texts().empty());
            EXPECT_NE(folder_.LogText().find("]driver End Err...\n"), std::string::npos);
        }
    }
}

TEST_F(PinpadLinkTest, TransactionsThatAreNotPrintedSendNothing) {
    InstallDouble(TAVIN_PINPAD_DOUBLE);
    TestRecord().TransType = kTransQuery;
    TestRecord().OrigTransType = kTransOrderByAmount;
    EXPECT_EQ(PinpadPrint(&TestRecord(), TestSettings(), TestLibraryFolder()), -11);
    TestRecord().TransType = kTransPayment;
    TestRecord().ChannelNo = 5;
    EXPECT_EQ(PinpadPrint(&TestRecord(), TestSettings(), TestLibraryFolder()), -11);
    TestRecord().ChannelNo = 1;
    CopyField(TestRecord().TransDate, "2026122");
    EXPECT_EQ(PinpadPrint(&TestRecord(), TestSettings(), TestLibraryFolder()), -11);
    EXPECT_EQ(Calls(), "");
}

// The PIN pad's port as the settings file names it: COM10 and above whole, and a name too
// long for the setting never handed over cut (it was COM1, another device's port).
TEST_F(PinpadLinkTest, PortOfTheSettingsFileReachesTheLibraryWholeOrNotAtAll) {
    InstallDouble(TAVIN_PINPAD_DOUBLE);
    folder_.Write("mis.ini", "[MISINFO]\nPINPAD_COM=COM12\nPINPAD_BRAD_RATE=9600\n");
    ReadTestSettings();
    EXPECT_EQ(PinpadPrint(&TestRecord(), TestSettings(), TestLibraryFolder()), 0);
    EXPECT_EQ(Calls().rfind("port=COM12 baud=9600 ", 0), 0u) << Calls();

    folder_.Remove("calls.txt");
    folder_.Write("mis.ini", "[MISINFO]\nPINPAD_COM=COM1" + std::string(40, '2') + "\n");
    ReadTestSettings();
    EXPECT_NE(PinpadPrint(&TestRecord(), TestSettings(), TestLibraryFolder()), 0);
    EXPECT_EQ(Calls(), "");
    const std::string log = folder_.LogText();
    EXPECT_NE(log.find("]PINPAD_COM[COM1222"), std::string::npos) << log;
    EXPECT_NE(log.find("]PINPAD_COM names no port: nothing is sent to the PIN pad\n"),
              std::string::npos);
    EXPECT_NE(log.find("]driver End Err...\n"), std::string::npos);
    EXPECT_TRUE(RecordedMessageBoxes::Texts().empty());
}

}  // namespace
