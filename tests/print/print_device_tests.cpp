// The print dispatch against real devices: the print file, a pseudo-terminal standing in
// for the serial receipt printer, and a file standing in for the printer port (the test
// devices of tests/print/test_devices.sh, under Wine behind COM5 and PRN).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/module_path.h"
#include "core/print_list.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "platform/port_devices.h"
#include "platform/test_hooks.h"
#include "print/device_path.h"
#include "print/print.h"
#include "print/receipt.h"
#include "print/serial_printer.h"
#include "support/test_folder.h"
#include "support/record_print_call.h"
#include "support/test_call.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::string ReadBinary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void Truncate(const std::string& path) {
    std::ofstream(path, std::ios::binary | std::ios::trunc);
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::vector<unsigned> g_pauses;
void RecordPause(unsigned ms) {
    g_pauses.push_back(ms);
}

class PrintDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        const char* devices = getenv("TAVIN_TEST_DEVICES");
        if (devices != nullptr) {
            devices_ = devices;
            // POSIX reads the devices from the settings; Windows opens COM5 and PRN, which
            // the prefix points at the same files.
            folder_.Write("mis.ini", "[PosixDevices]\nCOM5=" + devices_ + "/com5\nPRN=" + devices_ +
                                         "/prn.bin\n");
        }
        ReadTestSettings();
        memset(&TestRecord(), 0, sizeof TestRecord());
        memset(&TestPrintList(), 0, sizeof TestPrintList());
        TestRecord().TransType = kTransPayment;
        PrintEntry& entry = TestPrintList().Entries[0];
        TestPrintList().Count = 1;
        entry.TransType = kTransPayment;
        CopyField(entry.TransName, "消费");
        CopyField(entry.DateTime, "2026/12/23 09:30:00");
        CopyField(entry.MerchantCode, "898310048990001");
        CopyField(entry.TerminalCode, "10000001");
        CopyField(entry.OrderId, "ORD1");
        entry.Amount = 1250;
        entry.PayAmount = 1250;
        CopyField(TestSettings().PRINTFILEPATH, TestLibraryFolder());
        CopyField(TestSettings().PRTPRINT, "Print.txt");
        CopyField(TestSettings().PRTSETTLE, "Settle.txt");
        CopyField(TestSettings().CUTPAPER, "");
        CopyField(TestSettings().QRPRINT_COM, "COM5");
        TestSettings().QRPRINT_BRAD_RATE = 9600;
        TestSettings().APPEND_BILL = 0;
        TestSettings().EENDBLACKNUM = 5;
        TestSettings().PRINT_EN = 0;
        TestSettings().iPrintType = 0;
        TestSettings().iPrintFlag = 0;
        g_pauses.clear();
        PlatformSetSleepForTest(RecordPause);
    }
    void TearDown() override { PlatformSetSleepForTest(nullptr); }

    // The test devices, or a reason to skip.
    bool DevicesReady(std::string* why) const {
        if (devices_.empty()) {
            *why = "TAVIN_TEST_DEVICES is not set: the print devices come with ctest";
            return false;
        }
        const std::string unavailable = ReadBinary(Local(devices_ + "/unavailable"));
        if (!unavailable.empty()) {
            *why = "no serial test device: " + unavailable;
            return false;
        }
        return true;
    }
    // A path of the test devices as this program opens it (Wine sees / as Z:).
    static std::string Local(const std::string& path) {
#ifdef _WIN32
        return "Z:" + path;
#else
        return path;
#endif
    }
    std::string PrinterPort() const {
        return Local(devices_ + "/prn.bin");
    }
    std::string SerialCapture() const {
        return Local(devices_ + "/serial.bin");
    }

    // What the serial side received, once `size` bytes are in (or after five seconds).
    std::string SerialBytes(size_t size) const {
        std::string bytes;
        for (int i = 0; i < 500; ++i) {
            bytes = ReadBinary(SerialCapture());
            if (bytes.size() >= size) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return bytes;
    }

    std::string PrintFile() const {
        return ReadBinary(folder_.File("Print.txt"));
    }

    TestFolder folder_;
    std::string devices_;
};

// One copy as the serial printer gets it: set-up, the lines, the cut.
std::string SerialCopy(int copyKind) {
    std::string bytes = "\x1b@\x1b@\x1b@\x1b!" + std::string(1, '\0') + "\x1bJ\x10";
    FormatSerialReceipt(
        CallOfTheRecord(), copyKind,
        [](const char* line, void* out) { *static_cast<std::string*>(out) += line; }, &bytes);
    return bytes + "\x1bm";
}

struct CopiesRow {
    int printType;
    int copies;
};

const CopiesRow kFileCopies[] = {{0, 1}, {1, 3}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 1}, {-1, 1}};

TEST_F(PrintDeviceTest, PrintFileCopiesByPrintTypeEachFollowedByTheCutText) {
    CopyField(TestSettings().CUTPAPER, "<cut %d>");
    for (const CopiesRow& row : kFileCopies) {
        SCOPED_TRACE(row.printType);
        TestSettings().iPrintType = row.printType;
        EXPECT_EQ(PrintTrans(CallOfTheRecord()), 0);
        const std::string text = folder_.ReadText("Print.txt");
        EXPECT_EQ(Count(text, "          QMXBANK\n"), static_cast<size_t>(row.copies));
        // Verbatim, not a format; after every copy's last line.
        EXPECT_EQ(Count(text, " \n<cut %d>\n"), static_cast<size_t>(row.copies));
        EXPECT_EQ(text.substr(text.size() - 11), " \n<cut %d>\n");
    }
}

TEST_F(PrintDeviceTest, AppendedPrintFileGrowsWhileThePortGetsOnlyThisCallsReceipt) {
    std::string why;
    if (!DevicesReady(&why)) GTEST_SKIP() << why;
    TestSettings().iPrintFlag = 3;
    for (const int append : {1, 0}) {
        SCOPED_TRACE(append);
        TestSettings().APPEND_BILL = append;
        folder_.Remove("Print.txt");
        CopyField(TestPrintList().Entries[0].OrderId, "FIRSTORDER");
        PrintTrans(CallOfTheRecord());
        const std::string first = PrintFile();
        Truncate(PrinterPort());
        CopyField(TestPrintList().Entries[0].OrderId, "SECONDORDER");
        PrintTrans(CallOfTheRecord());
        const std::string file = PrintFile();
        const std::string port = ReadBinary(PrinterPort());
        EXPECT_EQ(Count(file, "FIRSTORDER"), append == 1 ? 1u : 0u);
        EXPECT_EQ(Count(file, "SECONDORDER"), 1u);
        // Exactly the bytes this call wrote into the file, once.
        EXPECT_EQ(port, append == 1 ? file.substr(first.size()) : file);
    }
}

TEST_F(PrintDeviceTest, PrinterPortGetsEveryCopyOnce) {
    std::string why;
    if (!DevicesReady(&why)) GTEST_SKIP() << why;
    TestSettings().iPrintFlag = 3;
    TestSettings().iPrintType = 1;
    Truncate(PrinterPort());
    PrintTrans(CallOfTheRecord());
    const std::string port = ReadBinary(PrinterPort());
    EXPECT_EQ(port, PrintFile());
    EXPECT_EQ(Count(port, "QMXBANK"), 3u);
}

TEST_F(PrintDeviceTest, PrintFileFolderIsNeverACommand) {
    std::string why;
    if (!DevicesReady(&why)) GTEST_SKIP() << why;
    TestSettings().iPrintFlag = 3;
    // A folder that exists where the system allows such a name; where it does not, the
    // print file cannot be written, and still nothing runs.
    const std::string folder = folder_.File("a& echo x >pwned");
    std::error_code ignored;
    std::filesystem::create_directory(folder, ignored);
    CopyField(TestSettings().PRINTFILEPATH, folder.c_str());
    Truncate(PrinterPort());
    PrintTrans(CallOfTheRecord());
    PrintSettle(CallOfTheRecord());
    EXPECT_FALSE(folder_.Exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(folder_.File("a") + "pwned"));
}

// Copies on the serial printer and the pauses after all but the last.
struct SerialRow {
    int printType;
    std::vector<int> copyKinds;
};

const SerialRow kSerialRows[] = {
    {0, {kCardholderCopy}},
    {1, {kCardholderCopy}},
    {2, {kMerchantCopy, kCardholderCopy}},
    {3, {kBankCopy, kMerchantCopy, kCardholderCopy}},
    {4, {kMerchantCopy, kCardholderCopy}},
    {5, {kCardholderCopy}},
};

TEST_F(PrintDeviceTest, SerialPrinterGetsEveryByteOfEveryCopy) {
    std::string why;
    if (!DevicesReady(&why)) GTEST_SKIP() << why;
    TestSettings().iPrintFlag = 1;
    for (const SerialRow& row : kSerialRows) {
        SCOPED_TRACE(row.printType);
        TestSettings().iPrintType = row.printType;
        g_pauses.clear();
        Truncate(SerialCapture());
        std::string expected;
        for (const int kind : row.copyKinds) expected += SerialCopy(kind);
        EXPECT_EQ(PrintTrans(CallOfTheRecord()), 0);
        const std::string received = SerialBytes(expected.size());
        EXPECT_EQ(received, expected);
        EXPECT_EQ(g_pauses, std::vector<unsigned>(row.copyKinds.size() - 1, 3000u));
    }
    // A baud rate of 0 is used as 1200: the printer still gets its copy.
    TestSettings().QRPRINT_BRAD_RATE = 0;
    TestSettings().iPrintType = 0;
    Truncate(SerialCapture());
    PrintTrans(CallOfTheRecord());
    EXPECT_EQ(SerialBytes(SerialCopy(kCardholderCopy).size()), SerialCopy(kCardholderCopy));
}

TEST_F(PrintDeviceTest, MissingSerialPortCostsOnlyTheCopies) {
    folder_.Write("mis.ini", "[PosixDevices]\nCOM9=/nonexistent/tty\n");
    ReadTestSettings();
    CopyField(TestSettings().QRPRINT_COM, "COM9");
    TestSettings().iPrintFlag = 1;
    TestSettings().iPrintType = 3;
    EXPECT_EQ(PrintTrans(CallOfTheRecord()), 0);
    EXPECT_EQ(Count(folder_.LogText(), "]串口初始化错误\n"), 3u);
    EXPECT_EQ(g_pauses, (std::vector<unsigned>{3000u, 3000u}));
    EXPECT_FALSE(PrintFile().empty());
}

// The serial printer's port as the settings file names it: a name is never cut into another
// port's name (COM55 was COM5), nor a device number wrapped into the serial printer; what
// does not fit ends as a port that cannot be opened does, nothing on the wire.
TEST_F(PrintDeviceTest, SerialPortOfTheSettingsFileIsNeverAnotherPort) {
    std::string why;
    if (!DevicesReady(&why)) GTEST_SKIP() << why;
    const std::string devices = "[PosixDevices]\nCOM5=" + devices_ + "/com5\n";
    struct Row {
        const char* name;
        std::string assign;  // the [Parameter Assign] section
        size_t failures;     // copies told "串口初始化错误"
    };
    const Row rows[] = {
        {"a port of its own", "QRPRINTFLAG=1\nQRPRINT_COM=COM55\n", 1},
        {"PRINT_COM standing in", "QRPRINTFLAG=1\nPRINT_COM=COM55\n", 1},
        {"a name longer than a port name",
         "QRPRINTFLAG=1\nQRPRINT_COM=COM5" + std::string(40, '0') + "\n", 1},
        {"a device number that wrapped", "QRPRINTFLAG=4294967297\nQRPRINT_COM=COM5\n", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        folder_.Remove(folder_.TodayLogName());
        folder_.Write("mis.ini", devices + "[Parameter Assign]\n" + row.assign);
        ReadTestSettings();
        Truncate(SerialCapture());
        EXPECT_EQ(PrintTrans(CallOfTheRecord()), 0);
        EXPECT_EQ(Count(folder_.LogText(), "]串口初始化错误\n"), row.failures);
        EXPECT_NE(PrintFile().find("QMXBANK"), std::string::npos);
        // Time for bytes that went out to arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(ReadBinary(SerialCapture()), "");
    }
    // The same file with the port as it is meant prints.
    folder_.Write("mis.ini", devices + "[Parameter Assign]\nQRPRINTFLAG=1\nQRPRINT_COM=COM5\n");
    ReadTestSettings();
    Truncate(SerialCapture());
    PrintTrans(CallOfTheRecord());
    EXPECT_EQ(SerialBytes(SerialCopy(kCardholderCopy).size()), SerialCopy(kCardholderCopy));
}

// The device map is one of the settings: from mis_c.ini when that is the file in use, read
// with the others at the start of the call.
TEST_F(PrintDeviceTest, DeviceMapComesFromTheChosenSettingsFile) {
    const auto device = [](const char* port) {
        char path[300];
        DevicePathFor(port, path, sizeof path);
        return std::string(path);
    };
    const bool mapped = kDeviceMapSection != nullptr;  // Windows has names of its own
    folder_.Write("mis.ini", "[PosixDevices]\nCOM7=/dev/from-mis-ini\nPRN=/dev/lp-from-mis-ini\n");
    folder_.Write("mis_c.ini", "[PosixDevices]\nCOM7=/dev/from-mis-c-ini\n");
    ReadTestSettings();
    EXPECT_EQ(device("COM7"), mapped ? "/dev/from-mis-c-ini" : "\\\\.\\COM7");
    // What the chosen file does not map is the system's own device, not the other file's.
    EXPECT_EQ(device("PRN"), mapped ? "/dev/lp0" : "PRN");

    folder_.Remove("mis_c.ini");
    ReadTestSettings();
    EXPECT_EQ(device("COM7"), mapped ? "/dev/from-mis-ini" : "\\\\.\\COM7");
    // A file changed after the settings were read counts from the next reading on.
    folder_.Write("mis.ini", "[PosixDevices]\nCOM7=/dev/changed\n");
    EXPECT_EQ(device("COM7"), mapped ? "/dev/from-mis-ini" : "\\\\.\\COM7");
    ReadTestSettings();
    EXPECT_EQ(device("COM7"), mapped ? "/dev/changed" : "\\\\.\\COM7");
}

TEST_F(PrintDeviceTest, EveryDeviceKeepsThePrintFile) {
    RecordedMessageBoxes::Clear();
    TestRecord().ChannelNo = 1;
    CopyField(TestRecord().TransDate, "20261223");
    for (const int flag : {0, 2, 7}) {
        SCOPED_TRACE(flag);
        TestSettings().iPrintFlag = flag;
        folder_.Remove("Print.txt");
        EXPECT_EQ(PrintTrans(CallOfTheRecord()), 0);
        EXPECT_NE(PrintFile().find("QMXBANK"), std::string::npos);
    }
    // Device 2 also went to the PIN pad, whose library is not beside this one here; the log
    // says what the cashier was told.
    EXPECT_EQ(RecordedMessageBoxes::Texts(),
              std::vector<std::string>{"加载动态库TavinCom.dll失败!"});
    EXPECT_EQ(Count(folder_.LogText(), "]MessageBox[加载动态库TavinCom.dll失败!]\n"), 1u);
}

TEST_F(PrintDeviceTest, UnwritablePrintFileIsLoggedAndNothingReachesThePort) {
    std::string why;
    if (!DevicesReady(&why)) GTEST_SKIP() << why;
    TestSettings().iPrintFlag = 3;
    CopyField(TestSettings().PRINTFILEPATH, folder_.File("no such folder").c_str());
    Truncate(PrinterPort());
    EXPECT_EQ(PrintTrans(CallOfTheRecord()), 0);
    EXPECT_EQ(Count(folder_.LogText(), "]写Print.txt出错！\n"), 1u);
    EXPECT_EQ(ReadBinary(PrinterPort()), "");
}

TEST_F(PrintDeviceTest, SettlementReachesThePrinterPortOnlyAsDevice3) {
    std::string why;
    if (!DevicesReady(&why)) GTEST_SKIP() << why;
    CopyField(TestRecord().SettleInfo, "1 10.00");
    for (const int flag : {1, 2, 3, 4}) {
        SCOPED_TRACE(flag);
        TestSettings().iPrintFlag = flag;
        TestSettings().iPrintType = 1;
        Truncate(PrinterPort());
        EXPECT_EQ(PrintSettle(CallOfTheRecord()), 0);
        const std::string file = ReadBinary(folder_.File("Settle.txt"));
        EXPECT_EQ(Count(file, "   QMXBANK  "), 3u);
        EXPECT_EQ(ReadBinary(PrinterPort()), flag == 3 ? file : "");
    }
}

// USB serial adapters are often COM10 and above, which Windows opens only by their device
// path: the settings name the port as the cashier knows it.
TEST_F(PrintDeviceTest, SerialPrinterOnPortTwelveGetsItsCopy) {
    std::string why;
    if (!DevicesReady(&why)) GTEST_SKIP() << why;
    // Under Wine the prefix's COM12 points at the same terminal as COM5.
    folder_.Write("mis.ini",
                  "[Parameter Assign]\nQRPRINT_COM=COM12\nQRPRINTFLAG=1\n"
                  "[PosixDevices]\nCOM12=" +
                      devices_ + "/com5\n");
    ReadTestSettings();
    TestSettings().iPrintType = 0;
    Truncate(SerialCapture());
    EXPECT_EQ(PrintTrans(CallOfTheRecord()), 0);
    EXPECT_EQ(SerialBytes(SerialCopy(kCardholderCopy).size()), SerialCopy(kCardholderCopy));
    EXPECT_EQ(Count(folder_.LogText(), "]串口初始化错误\n"), 0u);
}

// A print file whose writes fail, the receipt's or the settlement's, is said to have
// failed: it holds no whole receipt for a device to print.
TEST_F(PrintDeviceTest, PrintFileThatCannotBeWrittenIsLogged) {
    // A device that takes no byte: every write fails as on a full disk.
    const std::string full = Local("/dev/full");
    FILE* probe = fopen(full.c_str(), "wb");
    if (probe == nullptr) GTEST_SKIP() << "no " << full << " on this system";
    fclose(probe);
    CopyField(TestSettings().PRINTFILEPATH, Local("/dev").c_str());
    CopyField(TestSettings().PRTPRINT, "full");
    CopyField(TestSettings().PRTSETTLE, "full");
    CopyField(TestRecord().SettleInfo, "1 10.00");
    EXPECT_EQ(PrintTrans(CallOfTheRecord()), 0);
    EXPECT_EQ(Count(folder_.LogText(), "]写Print.txt出错！\n"), 1u) << folder_.LogText();
    EXPECT_EQ(PrintSettle(CallOfTheRecord()), -1);
    EXPECT_EQ(Count(folder_.LogText(), "]写Print.txt出错！\n"), 2u);
}

// An appended print file past 2 GB: only this call's receipt reaches the printer port.
TEST_F(PrintDeviceTest, AppendedPrintFilePastTwoGigabytesSendsOnlyThisReceipt) {
    std::string why;
    if (!DevicesReady(&why)) GTEST_SKIP() << why;
    constexpr uintmax_t kEarlier = (uintmax_t{1} << 31) + 3;
    folder_.Write("Print.txt", "x");
    std::error_code error;
    // Sparse where the file system allows: nothing of it is written.
    std::filesystem::resize_file(folder_.File("Print.txt"), kEarlier, error);
    if (error) GTEST_SKIP() << "no file of 2 GB here: " << error.message();
    TestSettings().iPrintFlag = 3;
    TestSettings().APPEND_BILL = 1;
    Truncate(PrinterPort());
    EXPECT_EQ(PrintTrans(CallOfTheRecord()), 0);
    const std::string port = ReadBinary(PrinterPort());
    EXPECT_EQ(Count(port, "QMXBANK"), 1u);
    EXPECT_EQ(std::filesystem::file_size(folder_.File("Print.txt")), kEarlier + port.size());
    std::filesystem::remove(folder_.File("Print.txt"));
}

// A file system that takes no more bytes: tests/print/file_limit_test.sh runs these with a
// file size limit of TAVIN_FILE_SIZE_LIMIT bytes, so that a write can be cut short.
class FileSizeLimitTest : public PrintDeviceTest {
protected:
    void SetUp() override {
        PrintDeviceTest::SetUp();
        const char* limit = getenv("TAVIN_FILE_SIZE_LIMIT");
        limit_ = limit != nullptr ? std::strtoull(limit, nullptr, 10) : 0;
    }
    // A file `room` bytes short of the limit, written out: growing it by resize_file goes
    // through the MinGW runtime's ftruncate64, whose free-space check dereferences a failed
    // volume search (under Wine it crashed the test now and then).
    void FillUpTo(const std::string& path, uintmax_t room) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::string block(size_t{64} * 1024, '\0');
        for (uintmax_t left = limit_ - room; left > 0;) {
            const uintmax_t piece = left < block.size() ? left : block.size();
            out.write(block.data(), static_cast<std::streamsize>(piece));
            left -= piece;
        }
        ASSERT_TRUE(out.good()) << path;
    }
    uintmax_t limit_ = 0;
};

#define REQUIRE_FILE_SIZE_LIMIT()                                                 \
    if (limit_ == 0) {                                                            \
        GTEST_SKIP() << "runs inside file_limit_test.sh (TAVIN_FILE_SIZE_LIMIT)"; \
    }

TEST_F(FileSizeLimitTest, ReceiptCutShortIsLoggedAndNotSent) {
    REQUIRE_FILE_SIZE_LIMIT();
    std::string why;
    if (!DevicesReady(&why)) GTEST_SKIP() << why;
    TestSettings().iPrintFlag = 3;
    TestSettings().APPEND_BILL = 1;
    FillUpTo(folder_.File("Print.txt"), 40);
    Truncate(PrinterPort());
    EXPECT_EQ(PrintTrans(CallOfTheRecord()), 0);
    EXPECT_EQ(Count(folder_.LogText(), "]写Print.txt出错！\n"), 1u);
    EXPECT_EQ(ReadBinary(PrinterPort()), "");
    // The next receipt finds the file full: none of it is written, nor sent.
    EXPECT_EQ(PrintTrans(CallOfTheRecord()), 0);
    EXPECT_EQ(Count(folder_.LogText(), "]写Print.txt出错！\n"), 2u);
    EXPECT_EQ(ReadBinary(PrinterPort()), "");
    std::filesystem::remove(folder_.File("Print.txt"));
}

// The port of a printer that stopped taking bytes (a plain file at the limit stands in): a
// write that went out in part failed, and WriteCom says so in the log.
TEST_F(FileSizeLimitTest, SerialWriteCutShortFails) {
    REQUIRE_FILE_SIZE_LIMIT();
    const std::string port = folder_.File("port.bin");
    const std::string block(static_cast<size_t>(limit_) + 2, 'x');
    for (const bool withLength : {true, false}) {
        SCOPED_TRACE(withLength ? "WriteCom" : "WriteComStr");
        Truncate(port);
        ASSERT_EQ(OpenCom(port.c_str(), 9600, 30), 0);
        EXPECT_EQ(withLength ? WriteCom(block.data(), block.size()) : WriteComStr(block.c_str()),
                  -1);
        CloseCom();
        EXPECT_EQ(std::filesystem::file_size(port), limit_);
    }
    EXPECT_EQ(Count(folder_.LogText(), "]Send Fail\n"), 1u);
    std::filesystem::remove(port);
}

}  // namespace

// The default printer. These run inside tests/print/default_printer_test.sh, which starts a
// private print scheduler, sets TAVIN_PRINTER_SCENARIO and reads back what was printed.
class DefaultPrinterTest : public PrintDeviceTest {
protected:
    void SetUp() override {
        PrintDeviceTest::SetUp();
        RecordedMessageBoxes::Clear();
        const char* scenario = getenv("TAVIN_PRINTER_SCENARIO");
        scenario_ = scenario != nullptr ? scenario : "";
#ifdef _WIN32
        // Wine brings its printers in from the scheduler when the spooler library loads;
        // a till has long loaded it by the time it prints.
        LoadLibraryA("winspool.drv");
#endif
        TestSettings().iPrintFlag = 4;
    }
    bool Scenario(const char* name) const {
        return scenario_ == name;
    }
    std::string scenario_;
};

#define REQUIRE_SCENARIO(name)                                                     \
    if (!Scenario(name)) {                                                         \
        GTEST_SKIP() << "runs inside default_printer_test.sh (scenario " name ")"; \
    }

TEST_F(DefaultPrinterTest, PrintsTheReceiptAsOneJob) {
    REQUIRE_SCENARIO("print");
    CopyField(TestPrintList().Entries[0].OrderId, "ORDERONTHEDEFAULTPRINTER");
    EXPECT_EQ(PrintTrans(CallOfTheRecord()), 0);
    EXPECT_TRUE(RecordedMessageBoxes::Texts().empty());
}

TEST_F(DefaultPrinterTest, OnlyThisCallsReceiptWhenTheFileIsAppended) {
    REQUIRE_SCENARIO("append");
    TestSettings().APPEND_BILL = 1;
    CopyField(TestPrintList().Entries[0].OrderId, "EARLIERORDER");
    TestSettings().iPrintFlag = 0;  // an earlier receipt in the print file only
    PrintTrans(CallOfTheRecord());
    TestSettings().iPrintFlag = 4;
    CopyField(TestPrintList().Entries[0].OrderId, "APPENDEDORDER");
    EXPECT_EQ(PrintTrans(CallOfTheRecord()), 0);
}

TEST_F(DefaultPrinterTest, DefaultThatCannotBeOpenedIsTold) {
    REQUIRE_SCENARIO("unopenable");
#ifdef _WIN32
    // A default that names a printer the system does not have.
    WriteProfileStringA("windows", "device", "ghost_printer,winspool,FILE:");
#endif
    EXPECT_EQ(PrintTrans(CallOfTheRecord()), 0);
    EXPECT_EQ(RecordedMessageBoxes::Texts(),
              std::vector<std::string>{"没有默认打印机,或者没有安装打印机!"});
    EXPECT_EQ(Count(folder_.LogText(), "]MessageBox[没有默认打印机,或者没有安装打印机!]\n"), 1u);
#ifdef _WIN32
    WriteProfileStringA("windows", "device", nullptr);
#endif
}

TEST_F(DefaultPrinterTest, NoDefaultPrinterPrintsNothingAndSaysNothing) {
    REQUIRE_SCENARIO("none");
#ifdef _WIN32
    WriteProfileStringA("windows", "device", nullptr);
#endif
    EXPECT_EQ(PrintTrans(CallOfTheRecord()), 0);
    EXPECT_TRUE(RecordedMessageBoxes::Texts().empty());
    EXPECT_NE(folder_.LogText().find("]no default printer, nothing printed\n"), std::string::npos);
}

TEST_F(DefaultPrinterTest, MissingPrintFileGivesItsMessageAndAnEmptyPage) {
    REQUIRE_SCENARIO("print");
    EXPECT_EQ(GdiPrintFile(folder_.File("no such file.txt").c_str()), 0);
    EXPECT_EQ(RecordedMessageBoxes::Texts(), std::vector<std::string>{"打开打印文件失败"});
    EXPECT_EQ(Count(folder_.LogText(), "]MessageBox[打开打印文件失败]\n"), 1u);
}

// The scheduler takes the job but not its document: it refuses the document as it starts
// (cups_queue.sh start-refusing) or once it has it all (start-unfinished). Nothing is
// printed, the log says why, and the job is cancelled: default_printer_test.sh checks that
// the scheduler holds no open job afterwards. Windows hands its jobs to the system's
// spooler, which owns them from there.
TEST_F(DefaultPrinterTest, JobWhoseDocumentIsRefusedIsCancelledAndLogged) {
    if (!Scenario("refusing") && !Scenario("unfinished")) {
        GTEST_SKIP() << "runs inside default_printer_test.sh (scenarios refusing, unfinished)";
    }
    EXPECT_EQ(PrintTrans(CallOfTheRecord()), 0);
    EXPECT_TRUE(RecordedMessageBoxes::Texts().empty());
    const std::string log = folder_.LogText();
    const size_t line = log.find("]default printer: nothing printed, job ");
    ASSERT_NE(line, std::string::npos) << log;
    const std::string said = log.substr(line, log.find('\n', line) - line);
    EXPECT_NE(said.find(Scenario("refusing") ? "the document was refused (Forbidden)"
                                             : "the document was not taken"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("; the job is cancelled"), std::string::npos) << said;
}

#ifdef _WIN32
// A print file longer than a page on printers of two resolutions with the same paper (the
// queues tavin_203dpi and tavin_600dpi of cups_queue.sh): default_printer_test.sh reads
// the pages back and compares the size of the text on paper.
TEST_F(DefaultPrinterTest, LongPrintFileGoesOnPagesAtTheSameSizeOnEveryPrinter) {
    REQUIRE_SCENARIO("resolution");
    const char* queue = getenv("TAVIN_PRINTER_QUEUE");
    const char* dpi = getenv("TAVIN_PRINTER_DPI");
    ASSERT_TRUE(queue != nullptr && dpi != nullptr);
    // The printer is of the resolution the queue describes, or the test would show nothing.
    {
        const HDC dc = CreateDCA("winspool", queue, nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), atoi(dpi));
        DeleteDC(dc);
    }
    char previous[80];
    GetProfileStringA("windows", "device", "", previous, sizeof previous);
    const std::string device = std::string(queue) + ",wineps.drv,CUPS:" + queue;
    WriteProfileStringA("windows", "device", device.c_str());
    std::string text;
    for (int line = 1; line <= 70; ++line) {
        char numbered[32];
        snprintf(numbered, sizeof numbered, "LINE %02d WWWWWWWWWW\r\n", line);
        text += numbered;
    }
    folder_.Write("long.txt", text);
    EXPECT_EQ(GdiPrintFile(folder_.File("long.txt").c_str()), 0);
    EXPECT_TRUE(RecordedMessageBoxes::Texts().empty());
    EXPECT_EQ(folder_.LogText().find("]default printer: nothing printed"), std::string::npos);
    WriteProfileStringA("windows", "device", previous[0] != '\0' ? previous : nullptr);
}
#endif
