/*
 * Prints a transaction's slip on the PIN pad. PinpadPrint clears a print record, lets
 * OrigTransType fill it from the transaction record, has PackPinPrint turn it into a head followed
 * by an ISO 8583 message, and hands it to getPin_pax. SetFields and pack8583 meet in the
 * process-wide field table: the one fills it, the other consumes and empties it. The types,
 * channel, date and amounts are checked before that table is touched, so those refusals have
 * nothing to release.
 */
#include "pinpad/pin_print.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/cents.h"
#include "core/log.h"
#include "core/settings.h"
#include "pinpad/iso8583.h"

namespace {

// Must equal the length of what Head returns, since PackPinPrint copies this many bytes from it.
constexpr int kHeadLength = 43;
constexpr unsigned char kPrintTypeA = 'A';
// Goes together with SetFields: pack8583 refuses the message when a bit here names a field that
// was not set, and leaves out a set field that has no bit.
const unsigned char kBitmap[8] = {0x70, 0x3C, 0x00, 0x00, 0x0E, 0xC1, 0x00, 0x66};

// The array's size is taken from its type, so a longer text is cut to N - 1 characters and the
// result is terminated.
template <size_t N>
void CopyInto(char (&field)[N], const char* text) {
    snprintf(field, N, "%s", text);
}

// A type that refers to an earlier transaction is printed as that transaction's type.
int EffectiveType(const PinPrintRecord* print) {
    const int type = print->TransType;
    return TransTypeOf(type).ofAnEarlier ? print->OrigTransType : type;
}

// Message type and processing code of a printed type on a channel; false when there is
// none (a type that is not printed, a channel outside 1 to 4).
bool MessageTypeAndCode(int type, int channel, const char** messageType, unsigned char code[3]) {
    static const unsigned char kPayment[4][3] = {
        {0x35, 0xA0, 0x00}, {0x35, 0xA0, 0x01}, {0x35, 0xA0, 0x02}, {0x35, 0xA0, 0x03}};
    static const unsigned char kRefund[4][3] = {
        {0x20, 0x00, 0xAF}, {0x20, 0x00, 0xB1}, {0x20, 0x00, 0xB2}, {0x20, 0x00, 0xB3}};
    static const unsigned char kVoid[3] = {0x02, 0xA0, 0x03};
    // Keeps channel - 1 inside the four rows below. A void needs a valid channel too, although its
    // code is the same for each.
    if (channel < 1 || channel > 4) return false;
    switch (TransTypeOf(type).pinpad) {
        case PinpadMessage::kPayment:
            *messageType = "0200";
            memcpy(code, kPayment[channel - 1], 3);
            return true;
        case PinpadMessage::kRefund:
            *messageType = "0220";
            memcpy(code, kRefund[channel - 1], 3);
            return true;
        case PinpadMessage::kVoid:
            *messageType = "0200";
            memcpy(code, kVoid, 3);
            return true;
        case PinpadMessage::kNone: return false;
    }
    return false;
}

// Twelve digits of cents of an amount text (the record's yuan, read back exactly); false
// when twelve characters cannot hold them (ten thousand million yuan or more): the PIN pad
// would print whatever the characters pack to.
bool Cents12(const char* amount, std::string* out) {
    // The text carries six decimals and is brought back to whole cents: "12.340000" is 1234 cents,
    // or "000000001234".
    int64_t cents = 0;
    const CentsRead read = ReadLeadingCents(amount, 2, CentsRounding::kHalfEven, &cents);
    char text[13];
    // FormatCents12 stands first so that it runs even after a failed read, because the text is
    // copied out either way.
    const bool fits = FormatCents12(cents, text) && read == CentsRead::kRead;
    *out = text;
    return fits;
}

bool SetBcd(int field, const char* digits) {
    const int count = static_cast<int>(strlen(digits));
    // Room for 128 digits; the field's own limit is tested after the packing, so a longer text
    // must not be passed.
    unsigned char packed[64] = {0};
    AsciiToBcdLeft(packed, digits, count);
    // The length handed on is the digit count, not the bytes: "0615" is two bytes with length 4,
    // and "123" is 01 23 with length 3.
    return Iso8583SetField(field, packed, count);
}

bool SetText(int field, const std::string& text) {
    // Passes data and size rather than a C string, because MerchantBlock's text may contain zero
    // bytes in its length.
    return Iso8583SetField(field, text.data(), static_cast<int>(text.size()));
}

// A flag, 120 spaces, 12 zeros and the operator right-aligned in ten: 143 characters. An operator
// id longer than ten is not cut to ten and makes the text longer.
std::string AdditionalData(const PinPrintRecord* print) {
    const bool again = TransTypeOf(print->TransType).ofAnEarlier;
    char operatorId[32];
    snprintf(operatorId, sizeof operatorId, "%10s", print->OperId);
    return std::string(again ? "1" : "0") + std::string(120, ' ') + std::string(12, '0') +
           operatorId;
}

// Forty bytes of merchant name, two bytes of length with the high one first, then the text of that
// length. Refunds and voids carry the original order number there; otherwise the length is 00 00.
// A text of 300 bytes would be announced as 01 2C.
std::string MerchantBlock(const PinPrintRecord* print, const char* merchantName) {
    // "%-40s", cut at 40.
    std::string block(merchantName, strnlen(merchantName, 40));
    block.resize(40, ' ');
    std::string behind;
    const PinpadMessage message = TransTypeOf(print->TransType).pinpad;
    if (message == PinpadMessage::kRefund || message == PinpadMessage::kVoid) {
        behind = std::string("原订单号:\n") + print->OrigOrderId + "\n";
    }
    block += static_cast<char>((behind.size() >> 8) & 0xFF);
    block += static_cast<char>(behind.size() & 0xFF);
    return block + behind;
}

// The sixteen fields behind the processing code; the amounts as twelve digits of cents.
bool SetFields(const PinPrintRecord* print, const unsigned char code[3], const std::string& amount,
               const std::string& paid, const char* merchantName) {
    char authNo[8];
    // Right-aligned, so a short authorisation number gets spaces in front.
    snprintf(authNo, sizeof authNo, "%6s", print->szAuthNo);
    WRITE_LOG("Trans->szAuthNo====%s", authNo);
    // Takes the fifth to eighth characters, so the date must have at least eight; PackPinPrint
    // sees to that before calling.
    const char monthDay[5] = {print->TransDate[4], print->TransDate[5], print->TransDate[6],
                              print->TransDate[7], '\0'};
    const unsigned char zeros[2] = {0, 0};
    // Stops at the first field that does not fit and leaves the earlier ones in the table, so the
    // caller has to release them. For fields 3 and 14 the length counts digits: three bytes are 6,
    // two bytes are 4.
    return Iso8583SetField(2, "", 0) && Iso8583SetField(3, code, 6) && SetBcd(4, amount.c_str()) &&
           SetBcd(11, print->TraceNo) && SetBcd(12, print->TransTime) && SetBcd(13, monthDay) &&
           Iso8583SetField(14, zeros, 4) && SetText(37, print->Rrn) && SetText(38, authNo) &&
           SetText(39, "00") && SetText(41, print->TerminalCode) &&
           SetText(42, print->MerchantCode) && SetText(48, AdditionalData(print)) &&
           SetText(58, paid) && SetText(59, print->OrderId) &&
           SetText(62, std::string(print->VoucherNo) + print->BatchNo) &&
           SetText(63, MerchantBlock(print, merchantName));
}

// "01A", six characters of the serial number (its 12th to 17th), "00", 32 spaces.
std::string Head(const PinPrintRecord* print) {
    const std::string serial = print->TerminalSerialNo;
    // A short serial number is filled with zeros on the left: one of 14 characters gives "000" and
    // its last three. The head is thus 3 + 6 + 2 + 32 = 43 characters whatever the serial.
    const std::string part = serial.size() > 11 ? serial.substr(11, 6) : "";
    return "01A" + std::string(6 - part.size(), '0') + part + "00" + std::string(32, ' ');
}

}  // namespace

// Fills the print record from the transaction record, not just its original type. Texts are cut to
// their fields, and the amounts become yuan texts that Cents12 later reads back. The result is 0
// in every case.
int OrigTransType(PinPrintRecord* print, const TransQrRecord* rec) {
    print->TransType = static_cast<unsigned char>(rec->TransType);
    print->Channel = static_cast<unsigned char>(rec->ChannelNo);
    print->OrigTransType = static_cast<unsigned char>(rec->OrigTransType);
    WRITE_LOG("Trans [%d] TransQr [%d]", print->TransType, rec->TransType);
    WRITE_LOG("OrigTransType: Trans [%d] TransQr [%d]", print->OrigTransType, rec->OrigTransType);
    CopyInto(print->TraceNo, rec->TraceNo);
    CopyInto(print->VoucherNo, rec->VoucherNo);
    CopyInto(print->BatchNo, rec->BatchNo);
    CopyInto(print->TerminalSerialNo, rec->TerminalSerialNo);
    CopyInto(print->MerchantCode, rec->MerchantCode);
    CopyInto(print->TerminalCode, rec->TerminalCode);
    CopyInto(print->TransDate, rec->TransDate);
    CopyInto(print->TransTime, rec->TransTime);
    CopyInto(print->Rrn, rec->Rrn);
    CopyInto(print->OrderId, rec->OrderId);
    CopyInto(print->OperId, rec->OperId);
    CopyInto(print->OrigOrderId, rec->OrigOrderId);
    // Six decimals of the whole cents the host is told.
    const std::string amount = YuanText(rec->Amount, 6);
    const std::string paid = YuanText(rec->PayAmount, 6);
    CopyInto(print->Amount, amount.c_str());
    CopyInto(print->PayAmount, paid.c_str());
    WRITE_LOG("TransQr->Amount = [%s]", amount.c_str());
    WRITE_LOG("TransQr->PayAmount = [%s]", paid.c_str());
    WRITE_LOG("TransQr->OrderId = [%s]", rec->OrderId);
    return 0;
}

// Packs the slip into print->Message and returns its length, or -1 when nothing is to be sent. A
// success overwrites TransType, so the record must be filled again before another call.
int PackPinPrint(PinPrintRecord* print, const MisSettings& settings) {
    WRITE_LOG("PackPinTerm8583 Start...");
    if (TransTypeOf(print->TransType).ofAnEarlier) {
        WRITE_LOG("OrigTransType [%d]", print->OrigTransType);
    }
    WRITE_LOG("g_stTrans.TransType = [%d]", print->TransType);
    const int type = EffectiveType(print);
    if (TransTypeOf(type).pinpad == PinpadMessage::kNone) {
        WRITE_LOG("TransType = [%d],该交易不需要打印", type);
        return -1;
    }
    const char* messageType = nullptr;
    unsigned char code[3];
    if (!MessageTypeAndCode(type, print->Channel, &messageType, code)) {
        WRITE_LOG("channel [%d] has no processing code, nothing printed", print->Channel);
        return -1;
    }
    // SetFields indexes into the date without looking at its length.
    if (strlen(print->TransDate) < 8) {
        WRITE_LOG("TransDate [%s] has no month and day, nothing printed", print->TransDate);
        return -1;
    }
    std::string amount;
    std::string paid;
    if (!Cents12(print->Amount, &amount) || !Cents12(print->PayAmount, &paid)) {
        WRITE_LOG("amounts [%s] [%s] do not fit twelve digits of cents, nothing printed",
                  print->Amount, print->PayAmount);
        return -1;
    }
    if (!SetFields(print, code, amount, paid, settings.MRCHNAME)) {
        WRITE_LOG("a print field is longer than its field, nothing printed");
        // pack8583, which otherwise empties the table, is not reached on this path.
        Iso8583Release();
        return -1;
    }
    const std::string head = Head(print);
    unsigned char* message = print->Message;
    memcpy(message, head.data(), kHeadLength);
    // Room for the frame around the message.
    const int packed = pack8583(messageType, kBitmap, message + kHeadLength,
                                sizeof print->Message - kHeadLength - 5);
    // The reason is already logged and the fields are released by pack8583.
    if (packed < 0) return -1;
    WRITE_LOG("head to print POS====");
    WRITE_LOG_HEX(head.data(), kHeadLength);
    WRITE_LOG("nHeadLen2=[%d]", kHeadLength);
    // Set after the packing, because the additional data and the merchant block were chosen by the
    // transaction's own type.
    print->TransType = kPrintTypeA;
    print->MessageLength = kHeadLength + packed;
    WRITE_LOG("Send To Pinpad Print:");
    WRITE_LOG_HEX(print->Message, print->MessageLength);
    WRITE_LOG("PackPinPrint End OK...");
    return print->MessageLength;
}

int PinpadPrint(const TransQrRecord* rec, const MisSettings& settings, const char* folder) {
    WRITE_LOG("start print...");
    // Kept between calls, so it is cleared before each use to let no text of an earlier slip
    // through; two prints must not run at the same time.
    static PinPrintRecord g_stTrans;
    memset(&g_stTrans, 0, sizeof g_stTrans);
    OrigTransType(&g_stTrans, rec);
    if (PackPinPrint(&g_stTrans, settings) == -1) {
        WRITE_LOG("PinpadPrint End Err...");
        // Tells that no message was made and getPin_pax was not called; a failure of getPin_pax is
        // passed on with its own code.
        return -11;
    }
    const int result = getPin_pax(&g_stTrans, settings, folder);
    if (result != 0) {
        WRITE_LOG("driver End Err...");
        return result;
    }
    WRITE_LOG("PinpadPrint End OK ...");
    return 0;
}
