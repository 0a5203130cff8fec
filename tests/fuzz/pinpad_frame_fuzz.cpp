// Fuzz target of the PIN pad print: a transaction made from the input (see fuzz_record.h)
// is copied into the print record, packed into the print message and framed for the PIN
// pad library, as the print does it. Must hold for any transaction: a print is refused
// exactly when the rules refuse it (a type that is not printed, a channel without a
// processing code, a date without month and day, an amount that twelve digits cannot
// hold); a message read back field by field with the print's field table ends exactly at
// its end, every length prefix telling the bytes that follow and every field its value;
// the frame around it stays in its buffer, its length says the message's size and its LRC
// is right; and no field of the table is left in use.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/module_path.h"
#include "core/print_list.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "fuzz/fuzz_record.h"
#include "fuzz/fuzz_support.h"
#include "pinpad/iso8583.h"
#include "pinpad/pin_print.h"
#include "pinpad/pinpad_frame.h"
#include "support/memory_folder.h"
#include "support/test_call.h"

namespace {

constexpr size_t kHeadLength = 43;
const unsigned char kBitmap[8] = {0x70, 0x3C, 0x00, 0x00, 0x0E, 0xC1, 0x00, 0x66};

int Bcd(unsigned char byte) {
    return (byte >> 4) * 10 + (byte & 0x0F);
}

bool IsDigitsBcd(const std::string& bytes) {
    for (const char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte >> 4) > 9 || (byte & 0x0F) > 9) return false;
    }
    return true;
}

// Reads the message's fields in bitmap order.
class MessageReader {
public:
    MessageReader(const unsigned char* bytes, size_t size) : bytes_(bytes), size_(size) {}

    std::string Fixed(size_t length) {
        FUZZ_REQUIRE(at_ + length <= size_);
        const std::string value(reinterpret_cast<const char*>(bytes_) + at_, length);
        at_ += length;
        return value;
    }
    // A variable field: its prefix of `prefixBytes` BCD bytes says how many digits (BCD) or
    // bytes follow.
    std::string Variable(size_t prefixBytes, bool bcd) {
        const std::string prefix = Fixed(prefixBytes);
        FUZZ_REQUIRE(IsDigitsBcd(prefix));
        size_t length = 0;
        for (const char c : prefix)
            length = length * 100 + static_cast<size_t>(Bcd(static_cast<unsigned char>(c)));
        return Fixed(bcd ? (length + 1) / 2 : length);
    }
    bool AtEnd() const { return at_ == size_; }

private:
    const unsigned char* bytes_;
    size_t size_;
    size_t at_ = 0;
};

// Twelve characters of cents, a sign taking one of them.
bool Fits12Digits(int64_t cents) {
    return cents >= -99999999999 && cents <= 999999999999;
}

void CheckAmountField(const std::string& bcd, int64_t cents) {
    FUZZ_REQUIRE(bcd.size() == 6);
    if (cents < 0) return;  // a sign has no BCD digit; it goes as its own code
    FUZZ_REQUIRE(IsDigitsBcd(bcd));
    int64_t packed = 0;
    for (const char c : bcd) packed = packed * 100 + Bcd(static_cast<unsigned char>(c));
    FUZZ_REQUIRE(packed == cents);
}

void CheckPaidText(const std::string& text, int64_t cents) {
    FUZZ_REQUIRE(text.size() == 12);
    if (cents < 0) return;
    int64_t read = 0;
    for (const char c : text) {
        FUZZ_REQUIRE(c >= '0' && c <= '9');
        read = read * 10 + (c - '0');
    }
    FUZZ_REQUIRE(read == cents);
}

void CheckMessage(const PinPrintRecord& print, const TransQrRecord& rec, int type, int length) {
    const unsigned char* message = print.Message;
    // Head: "01A", characters 12 to 17 of the serial number right-aligned in six zeros, "00",
    // 32 blanks.
    const std::string serial = rec.TerminalSerialNo;
    std::string part = serial.size() > 11 ? serial.substr(11, 6) : "";
    part.insert(0, 6 - part.size(), '0');
    const std::string head = "01A" + part + "00" + std::string(32, ' ');
    FUZZ_REQUIRE(memcmp(message, head.data(), kHeadLength) == 0);

    MessageReader reader(message + kHeadLength, static_cast<size_t>(length) - kHeadLength);
    FUZZ_REQUIRE(reader.Fixed(2) == std::string(type == kTransRefund ? "\x02\x20" : "\x02\x00", 2));
    FUZZ_REQUIRE(reader.Fixed(8) == std::string(reinterpret_cast<const char*>(kBitmap), 8));
    FUZZ_REQUIRE(reader.Variable(1, true).empty());                            // 2
    reader.Fixed(3);                                                           // 3: processing code
    CheckAmountField(reader.Fixed(6), rec.Amount);                             // 4
    reader.Fixed((strlen(rec.TraceNo) + 1) / 2);                               // 11
    reader.Fixed((strlen(rec.TransTime) + 1) / 2);                             // 12
    reader.Fixed(2);                                                           // 13: month and day
    FUZZ_REQUIRE(reader.Fixed(2) == std::string(2, '\0'));                     // 14
    FUZZ_REQUIRE(reader.Fixed(strlen(rec.Rrn)) == rec.Rrn);                    // 37
    FUZZ_REQUIRE(reader.Fixed(6) == "      ");                                 // 38
    FUZZ_REQUIRE(reader.Fixed(2) == "00");                                     // 39
    FUZZ_REQUIRE(reader.Fixed(strlen(rec.TerminalCode)) == rec.TerminalCode);  // 41
    FUZZ_REQUIRE(reader.Fixed(strlen(rec.MerchantCode)) == rec.MerchantCode);  // 42
    const std::string additional = reader.Variable(2, false);                  // 48
    FUZZ_REQUIRE(additional.size() == 133 + std::max<size_t>(10, strlen(rec.OperId)));
    const bool again = rec.TransType == kTransQuery || rec.TransType == kTransReprint;
    FUZZ_REQUIRE(additional[0] == (again ? '1' : '0'));
    CheckPaidText(reader.Variable(2, false), rec.PayAmount);                              // 58
    FUZZ_REQUIRE(reader.Variable(2, false) == rec.OrderId);                               // 59
    FUZZ_REQUIRE(reader.Variable(2, false) == std::string(rec.VoucherNo) + rec.BatchNo);  // 62
    const std::string merchant = reader.Variable(2, false);                               // 63
    FUZZ_REQUIRE(merchant.size() >= 42);
    const size_t behind =
        static_cast<unsigned char>(merchant[40]) * 256u + static_cast<unsigned char>(merchant[41]);
    FUZZ_REQUIRE(behind == merchant.size() - 42);
    FUZZ_REQUIRE(reader.AtEnd());
}

void CheckFrame(const unsigned char* message, int length) {
    const std::unique_ptr<unsigned char[]> frame(new unsigned char[kPinpadBufferSize]);
    const int framed = FramePinpadMessage(message, length, frame.get(), kPinpadBufferSize);
    FUZZ_REQUIRE(framed == length + 5 && static_cast<size_t>(framed) <= kPinpadBufferSize);
    FUZZ_REQUIRE(frame[0] == 0x02 && frame[3 + length] == 0x03);
    FUZZ_REQUIRE(IsDigitsBcd(std::string(reinterpret_cast<const char*>(frame.get()) + 1, 2)));
    FUZZ_REQUIRE(Bcd(frame[1]) * 100 + Bcd(frame[2]) == length);
    FUZZ_REQUIRE(memcmp(frame.get() + 3, message, static_cast<size_t>(length)) == 0);
    unsigned char lrc = 0;
    for (int i = 1; i <= 3 + length; ++i) lrc ^= frame[i];
    FUZZ_REQUIRE(frame[4 + length] == lrc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFolder folder;  // reader and packer log
    const std::vector<std::string> parts = SplitAtNul(data, size);
    // Only an approved reply is printed.
    if (!BuildFinishedTransaction(parts)) {
        folder.TakeFilesBelow("log");
        return 0;
    }
    const TransQrRecord& rec = TestRecord();

    const std::unique_ptr<PinPrintRecord> print(new PinPrintRecord());
    OrigTransType(print.get(), &rec);
    const int length = PackPinPrint(print.get(), TestSettings());
    folder.TakeFilesBelow("log");
    for (const Iso8583Field& field : g_Iso8583)
        FUZZ_REQUIRE(field.inUse == 0 && field.data == nullptr);

    // The type and channel travel as one byte each.
    const unsigned char requestType = static_cast<unsigned char>(rec.TransType);
    const unsigned char earlier = static_cast<unsigned char>(rec.OrigTransType);
    const int type =
        requestType == kTransQuery || requestType == kTransReprint ? earlier : requestType;
    const int channel = static_cast<unsigned char>(rec.ChannelNo);
    const bool printable = (type == kTransPayment || type == kTransRefund || type == kTransVoid) &&
                           channel >= 1 && channel <= 4 && strlen(rec.TransDate) >= 8;
    if (length < 0) {
        FUZZ_REQUIRE(length == -1);
        FUZZ_REQUIRE(!printable || !Fits12Digits(rec.Amount) || !Fits12Digits(rec.PayAmount));
        return 0;
    }
    FUZZ_REQUIRE(printable);
    FUZZ_REQUIRE(static_cast<size_t>(length) >= kHeadLength + 10 &&
                 static_cast<size_t>(length) <= sizeof print->Message - 5);
    FUZZ_REQUIRE(print->MessageLength == length && print->TransType == 'A');
    CheckMessage(*print, rec, type, length);
    CheckFrame(print->Message, length);
    return 0;
}
