// The daily log: log/TavinInterfaceLog.YYYYMMDD.txt beside the library. A call opens the
// file once, at its first line, and closes it at its end; each line is written with a
// write of its own as it is logged, so the file is complete on disk after every line.
// Lines outside a call open and close the file around themselves.
#pragma once

// Writes "[HH:MM:SS] [<source name, 18 wide>-<line, 4 wide>]<message>\n". Returns 0, or -1
// when the log folder or file cannot be made or opened; the first such line of a call
// tells the operator in a message box, the call's later ones are lost without one.
int WriteLog(const char* sourceFile, int sourceLine, const char* format, ...);

// A new call: its first log line that cannot be written tells the operator again, and its
// lines go to the file its first line opens, till EndLogCall closes it.
void BeginLogCall();
void EndLogCall();

// The running call's library folder, as it found it at its start: the call's lines go to the
// log beside it (till EndLogCall; before it, and for a line aside, the log looks the folder
// up itself).
void LogCallFolder(const char* folder);

// The running call is about to wait (for the gateway, for the operator): its file gives back
// the appenders' turn that its lines keep, so that other writers of the log (a refused call,
// another host program) write meanwhile. Its next line takes the turn again.
void LogCallWaits();

// A call's log from its start to every way out of the scope, an exception's included.
class LogCall {
public:
    LogCall() { BeginLogCall(); }
    ~LogCall() { EndLogCall(); }
    LogCall(const LogCall&) = delete;
    LogCall& operator=(const LogCall&) = delete;
};

// The printf-checked form used by the library's own code.
int WriteLogF(const char* sourceFile, int sourceLine, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A hex dump: the line's head, then every one of the `count` bytes as two lower-case hex
// digits and a blank. No bytes write no line.
int WriteLogHex(const char* sourceFile, int sourceLine, const void* bytes, int count);

// One line from a call that is not the running one (a call refused while another runs),
// on any thread and at any moment of the running call, its very start included: masked as
// every line is, but the running call's state (its file, its folder) is left alone, and a
// line that cannot be written is lost without a message box.
int WriteLogAsideF(const char* sourceFile, int sourceLine, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The customer's payment code is a bearer credential: from this call on, every log line
// shows it (and its form without blanks) only by its first and last four characters. A
// text shorter than eight characters is no payment code and is not registered; an empty
// one ends the masking.
void SetLogSecret(const char* secret);

#define WRITE_LOG(...) WriteLogF(__FILE__, __LINE__, __VA_ARGS__)
#define WRITE_LOG_ASIDE(...) WriteLogAsideF(__FILE__, __LINE__, __VA_ARGS__)
#define WRITE_LOG_HEX(bytes, count) WriteLogHex(__FILE__, __LINE__, (bytes), (count))
