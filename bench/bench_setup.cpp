#include "bench_setup.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "abmcs.h"
#include "core/module_path.h"
#include "core/profile.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/socket.h"
#include "platform/test_hooks.h"
#include "support/test_pki.h"

namespace fs = std::filesystem;

namespace {

// Each payment sends this same text, and Forget resets the simulator's bank after it, so no order
// is carried over to the next one.
constexpr char kRequest[] = "1|1000|OP1|||C1|SHOP1|281234567890123456|1|";

// A till's settings as they are shipped: every key set, the gateway on the loopback port.
std::string Settings(uint16_t port) {
    // The one port goes into both MIS_SERVER_PORT and QRSERVERPORT. The text has to begin with the
    // [MISINFO] header, because StartTls cuts that many characters off the front to put its own
    // keys there.
    const std::string p = std::to_string(port);
    return "[MISINFO]\nCOUNTER_NO=001\nMIS_SERVER_IP=127.0.0.1\nMIS_SERVER_PORT=" + p +
           "\nTIME_OUT=5\nPINPAD_COM=COM1\nPINPAD_BRAD_RATE=115200\nEENDBLACKNUM=5\n"
           "COUNTER_FLAG=0\nKORVEL=0\nTHREADFLAG=0\nREFUNDCHK=3\nSILENCERUN=1\n"
           "[WAINFO]\nMISMODE=0\nQRSERVERPORT=" +
           p +
           "\nQUREYTIMES=30\nINTERVAL=2\nPRINTFILEPATH=\nSERVERFLAG=0\nPACKOUTFLAG=0\n"
           "MRCHID=898310048990001\nTERMID=10000001\n"
           "[PRINTINFO]\nCUTPAPER=\nPRINT_EN=0\nMRCHNAME=Test Shop\nPRINT_MRCHNAME=1\n"
           "QRPRINT_TYPE=1\nPRINT_TYPE=1\nPRTPRINT=Print.txt\nPRTSETTLE=Settle.txt\n"
           "APPEND_BILL=0\n"
           "[Parameter Assign]\nPRINT_COM=COM2\nQRPRINT_COM=COM2\nPRINT_BRAD_RATE=9600\n"
           "QRPRINT_BRAD_RATE=9600\nQRPRINTFLAG=0\nPRINTFLAG=0\n";
}

// Binary mode keeps line ends as they are, so Start can compare the result byte for byte with the
// recorded appends. A file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Answers at once, so that no box waits for a person in the middle of a timed run.
int SilentBox(const char*, const char*, unsigned) {
    return kIdOk;
}

// What the log writer does during the first payment, as its seam tells it.
int g_logOpens = 0;
// The hooks are plain functions without a context argument, so they reach the bench through
// globals. This one points at the bench's logAppends_ during the first payment only and is null
// otherwise.
std::vector<std::string>* g_logAppends = nullptr;
void CountLogOpen(const char*, size_t) {
    ++g_logOpens;
}
void KeepLogAppend(const char* data, size_t size) {
    if (g_logAppends != nullptr) g_logAppends->emplace_back(data, size);
}

}  // namespace

PaymentBench::PaymentBench() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path dir = fs::temp_directory_path() / ("tavin-bench-" + std::to_string(stamp));
    fs::create_directories(dir);
    folder_ = dir.string();
    moduleFile_ = folder_ + kPathSep + "tavininterfaceqr.dll";
    PlatformSetModuleFilePathForTest(moduleFile_.c_str());
    PlatformSetMessageBoxHook(&SilentBox);
}

PaymentBench::~PaymentBench() {
    // Both simulators stop before the overrides go and the folder is deleted.
    sim_.Stop();
    tlsSim_.Stop();
    PlatformSetModuleFilePathForTest(nullptr);
    PlatformSetMessageBoxHook(nullptr);
    std::error_code ignored;
    // The overload with an error code is used because a destructor must not throw; a folder that
    // cannot be removed is left behind.
    fs::remove_all(folder_, ignored);
}

bool PaymentBench::Start(std::string* error) {
    if (!sim_.Start()) {
        *error = "the gateway simulator did not start";
        return false;
    }
    WriteSettings(Settings(sim_.Port()));

    const std::string log = folder_ + kPathSep + "log" + kPathSep;
    // The first payment of the day, on its own: what it writes is what one payment writes.
    g_logOpens = 0;
    g_logAppends = &logAppends_;
    PlatformSetLogFileHooksForTest(&CountLogOpen, &KeepLogAppend);
    const bool approved = PayOnce();
    PlatformSetLogFileHooksForTest(nullptr, nullptr);
    g_logAppends = nullptr;
    logOpens_ = g_logOpens;
    if (!approved) {
        *error = "the first payment was not approved";
        return false;
    }
    const std::vector<gateway_sim::Exchange> exchanges = sim_.Exchanges();
    Forget();
    if (exchanges.size() != 1) {
        *error = "the first payment made " + std::to_string(exchanges.size()) + " exchanges";
        return false;
    }
    frame_ = exchanges[0].frame;
    reply_ = exchanges[0].reply;
    for (const auto& entry : fs::directory_iterator(log)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("TavinInterfaceLog.", 0) == 0) logPath_ = entry.path().string();
        if (name.rfind("QmxTransHistory.", 0) == 0) historyPath_ = entry.path().string();
    }
    const std::string print = folder_ + kPathSep + "Print.txt";
    if (fs::exists(print)) {
        printPath_ = print;
        printFile_ = ReadAll(print);
    }
    std::string logText;
    for (const std::string& append : logAppends_) logText += append;
    historyLine_ = ReadAll(historyPath_);
    for (const char c : historyLine_) historyLines_ += c == '\n';
    // The seam and the file must tell the same: every byte the file holds went through it.
    if (logAppends_.empty() || logText != ReadAll(logPath_) || historyLine_.empty()) {
        *error =
            "the first payment wrote no log, a log other than its writer counted, or no "
            "history line";
        return false;
    }
    return true;
}

size_t PaymentBench::LogBytesPerPayment() const {
    size_t bytes = 0;
    for (const std::string& append : logAppends_) bytes += append.size();
    return bytes;
}

std::string PaymentBench::Describe() const {
    return "one payment makes " + std::to_string(LogAppendsPerPayment()) + " log appends of " +
           std::to_string(LogBytesPerPayment()) + " bytes (" + std::to_string(logOpens_) +
           (logOpens_ == 1 ? " open" : " opens") + " of the log), " +
           std::to_string(historyLines_) + " history line" + (historyLines_ == 1 ? "" : "s") +
           ", " + (WritesPrintFile() ? "1 print file" : "no print file");
}

bool PaymentBench::StartTls(std::string* error) {
    const std::string pkiFolder = folder_ + kPathSep + "pki";
    fs::create_directories(pkiFolder);
    const TestPki pki(pkiFolder);
    if (!pki.SkipReason().empty() || !pki.Error().empty()) {
        *error = pki.SkipReason() + pki.Error();
        return false;
    }
    if (!tlsSim_.UseTls(pki.serverCert, pki.serverKey, error)) return false;
    if (!tlsSim_.Start()) {
        *error = "the TLS simulator did not start";
        return false;
    }
    const std::string settings = Settings(tlsSim_.Port());
    const std::string misInfo = "[MISINFO]\n";
    // The TLS keys go directly under the section header, and the plain settings follow with their
    // own header cut off, so [MISINFO] appears once. Nothing is written to the settings files yet;
    // payments stay on plain TCP until UseTls(true).
    tlsSettings_ = misInfo + "TLS=1\nTLS_CA_FILE=" + pki.caFile +
                   "\nTLS_SERVER_NAME=" + pki.serverName + "\n" + settings.substr(misInfo.size());
    return true;
}

void PaymentBench::UseTls(bool on) {
    WriteSettings(on ? tlsSettings_ : Settings(sim_.Port()));
}

void PaymentBench::WriteSettings(const std::string& settings) const {
    // Dated an hour back, as a till's settings are written long before its payments: a file
    // written within the last two seconds is read again by every call.
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* name : {"mis.ini", "mis_c.ini"}) {
        const std::string path = folder_ + kPathSep + name;
        std::ofstream(path, std::ios::binary) << settings;
        fs::last_write_time(path, longAgo);
    }
}

bool PaymentBench::Pay() {
    const bool approved = PayOnce();
    // The clean-up falls within the timed call, but FloorExchange does it too, so it weighs on
    // both sides.
    Forget();
    return approved;
}

bool PaymentBench::PayOnce() {
    char out[ABMCS_RESPONSE_BUFFER_SIZE];
    const int status = Abmcs(kRequest, out);
    // The buffer is only looked at when the status is 0; approval needs that and a reply that
    // begins with "00|".
    return status == 0 && strncmp(out, "00|", 3) == 0;
}

bool PaymentBench::IdleUsage(ProcessUsage* usage) {
    return sim_.WaitUntilIdle(5000) && MeasureProcessUsage(usage);
}

void PaymentBench::Forget() {
    // The simulator keeps every exchange and order; forgetting them keeps its cost flat.
    sim_.ClearExchanges();
    sim_.ResetBank();
    tlsSim_.ClearExchanges();
    tlsSim_.ResetBank();
}

bool PaymentBench::Exchange() {
    const SocketHandle socket = PlatformTcpSocket();
    if (socket == kInvalidSocket) return false;
    // The steps are chained, so the first failure skips the others and both receive loops, and
    // control still reaches the close below.
    bool ok = PlatformSocketConnect(socket, "127.0.0.1", sim_.Port(), 5000) == kConnectOk &&
              PlatformSocketSend(socket, frame_.data(), frame_.size()) ==
                  static_cast<long>(frame_.size()) &&
              PlatformSocketSetReceiveTimeout(socket, 5000);
    // Six characters of length and a seventh that stays zero, which ends the string for atoi:
    // "000123" gives a body of 123 bytes.
    char header[7] = {0};
    size_t got = 0;
    while (ok && got < 6) {
        // TCP may deliver the header in pieces, say 4 bytes and then 2, so each receive asks only
        // for what is left. Zero or less ends the loop as a failure.
        const long piece = PlatformSocketReceive(socket, header + got, 6 - got);
        ok = piece > 0;
        got += ok ? static_cast<size_t>(piece) : 0;
    }
    const size_t body = ok ? static_cast<size_t>(atoi(header)) : 0;
    char reply[4096];
    got = 0;
    // A length that does not fit the buffer, 4096 or more, never enters the loop; got stays 0 and
    // the exchange is reported as failed.
    while (ok && got < body && body < sizeof reply) {
        const long piece = PlatformSocketReceive(socket, reply + got, body - got);
        ok = piece > 0;
        got += ok ? static_cast<size_t>(piece) : 0;
    }
    PlatformSocketClose(socket);
    return ok && got == body;
}

bool PaymentBench::Floor() {
    const bool exchanged = FloorExchange();
    // The appends run even after a failed exchange, and their own result shows only when
    // FloorAppends is called directly.
    FloorAppends();
    return exchanged;
}

bool PaymentBench::FloorExchange() {
    const bool exchanged = Exchange();
    Forget();
    return exchanged;
}

bool PaymentBench::FloorAppends() {
    // As the library does: one open of the log per call when it keeps the file open, else
    // one open-append-close per append.
    bool ok = true;
    if (logOpens_ == 1) {
        ok = RawAppendWrites(logPath_, logAppends_);
    } else {
        // The append stands before "&& ok", so one failure does not skip the writes after it.
        for (const std::string& append : logAppends_) ok = RawAppend(logPath_, append) && ok;
    }
    ok = RawAppend(historyPath_, historyLine_) && ok;
    if (WritesPrintFile()) ok = RawReplace(printPath_, printFile_) && ok;
    return ok;
}

bool PaymentBench::ReadSettingsFiles() {
    const std::string misIni = folder_ + kPathSep + "mis.ini";
    const std::string misCIni = folder_ + kPathSep + "mis_c.ini";
    return misIni_.Load(misIni.c_str()) == FileRead::kRead &&
           misCIni_.Load(misCIni.c_str()) == FileRead::kRead;
}

bool PaymentBench::TakeAndReleaseCallLock() {
    const std::string path = folder_ + kPathSep + "ABMCS.lock";
    FileLockHandle lock = kNoFileLock;
    const bool taken = PlatformTakeFileLock(path.c_str(), 5000, &lock) == FileLockResult::kTaken;
    PlatformReleaseFileLock(lock);
    return taken;
}

bool PaymentBench::LookForAndDeleteMarker() {
    const std::string path = folder_ + kPathSep + "REVLINE";
    return !PlatformFileExists(path.c_str());
}
