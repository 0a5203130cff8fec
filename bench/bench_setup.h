// What every payment benchmark shares: a private folder that stands in for the library's
// own, the gateway simulator on a loopback port, one silent payment through Abmcs, and the
// floor of such a payment: the same exchange and the same file appends done by hand, with
// nothing of the library in between.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/kept_settings_file.h"
#include "gateway_sim/gateway_sim.h"
#include "support/process_usage.h"

class PaymentBench {
public:
    PaymentBench();
    ~PaymentBench();
    PaymentBench(const PaymentBench&) = delete;
    PaymentBench& operator=(const PaymentBench&) = delete;

    // Starts the simulator, writes the settings and makes one payment, from which the floor
    // takes the request frame, every append the log writer makes (counted where it writes),
    // the history line and the print file. False (with the reason in *error) when any of it
    // failed.
    bool Start(std::string* error);

    // A second simulator that speaks TLS, with a test CA and certificate made in the
    // folder; false (with the reason) when that cannot be done here.
    bool StartTls(std::string* error);
    // Payments from now on go over TLS (TLS=1, the test CA) or plain TCP, as the settings
    // that every call reads again say.
    void UseTls(bool on);

    // One silent payment as a host makes it; false unless it was approved.
    bool Pay();
    // One framed exchange with the simulator, one open-append-close for each append of the
    // payment's log, one for its history line, and its print file written whole; false when
    // the exchange failed.
    bool Floor();
    // The floor's two parts on their own; false when the exchange or an append failed.
    bool FloorExchange();
    bool FloorAppends();
    // What a payment does beyond the floor, each step on its own, through the library's own
    // code and on the paths it uses: both settings files loaded as every call loads them
    // (looked at, and read only when they may have changed); the folder's call lock taken
    // and given back; the marker REVLINE looked for (it is not there, as in a payment that
    // may go ahead, so no deletion is tried).
    bool ReadSettingsFiles();
    bool TakeAndReleaseCallLock();
    bool LookForAndDeleteMarker();
    // Memory and descriptors or handles once the simulator has let go of the last
    // connection (its thread holds a handle on Windows till then); false when it has not
    // within seconds or the measurement failed.
    bool IdleUsage(ProcessUsage* usage);

    // What the first payment did, as counted.
    size_t LogAppendsPerPayment() const { return logAppends_.size(); }
    size_t LogBytesPerPayment() const;
    int LogOpensPerPayment() const { return logOpens_; }
    int HistoryLinesPerPayment() const { return historyLines_; }
    bool WritesPrintFile() const { return !printPath_.empty(); }
    // "one payment makes 28 log appends of 4,321 bytes, ..." for the report.
    std::string Describe() const;
    const std::string& Folder() const { return folder_; }
    // The approved reply of the first payment, as the gateway sent it.
    const std::string& ApprovedReply() const { return reply_; }

private:
    bool PayOnce();
    bool Exchange();
    void WriteSettings(const std::string& settings) const;
    void Forget();

    std::string folder_;
    std::string moduleFile_;
    std::string logPath_;
    std::string historyPath_;
    std::string frame_;  // the request as the library sent it, header included
    std::string reply_;
    std::string printPath_;
    std::vector<std::string> logAppends_;  // each write of the log writer, in order
    int logOpens_ = 0;
    std::string historyLine_;  // the history line of the first payment
    int historyLines_ = 0;
    std::string printFile_;  // the print file the first payment wrote
    gateway_sim::Simulator sim_{0};
    gateway_sim::Simulator tlsSim_{0};
    std::string tlsSettings_;
    KeptSettingsFile misIni_;
    KeptSettingsFile misCIni_;
};

// One open-append-close of bytes at the end of a file, in the plainest form the system has.
bool RawAppend(const std::string& path, const std::string& bytes);
// One open for appending, one write for each of `writes`, one close.
bool RawAppendWrites(const std::string& path, const std::vector<std::string>& writes);
// The file made anew with the bytes: one open (emptying it), one write, one close.
bool RawReplace(const std::string& path, const std::string& bytes);
