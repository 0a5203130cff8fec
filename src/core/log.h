// The daily log: log/TavinInterfaceLog.YYYYMMDD.txt beside the library, one
// open-append-close per line so the file is complete on disk after every line.
#pragma once

// As the format, asks for a hex dump: the arguments are then a pointer to the bytes and
// their count (int).
#define RAW_FORMAT "RAW_FORMAT"

// Writes "[HH:MM:SS] [<source name, 18 wide>-<line, 4 wide>]<message>\n". Returns 0, or -1
// when the log folder or file cannot be made or opened; the first such line of a call
// tells the operator in a message box, the call's later ones are lost without one.
int WriteLog(const char* sourceFile, int sourceLine, const char* format, ...);

// A new call: its first log line that cannot be written tells the operator again.
void BeginLogCall();

// The printf-checked form used by the library's own code.
int WriteLogF(const char* sourceFile, int sourceLine, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

int WriteLogHex(const char* sourceFile, int sourceLine, const void* bytes, int count);

// One line from a call that is not the running one (a call refused while another runs),
// on any thread: masked as every line is, but the running call's state is left alone, and
// a line that cannot be written is lost without a message box.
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
