// The operating system as the rest of the library sees it. Each function does one OS
// thing and means the same on Windows and on POSIX; exactly one implementation is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Separator of the path formats ("%s\\log\\" on Windows, "%s/log/" on POSIX).
extern const char kPathSep;

// Room for the longest path, its terminating NUL included, that the system's file calls of
// this library take: PATH_MAX on POSIX; MAX_PATH on Windows, whose ANSI calls take no
// longer one (only the wide calls go beyond it, with the \\?\ prefix). Every path
// buffer of the library has this size.
#if defined(_WIN32)
constexpr size_t kPathMax = 260;
#else
constexpr size_t kPathMax = 4096;
#endif

// ---- module -------------------------------------------------------------------------

// Full path of the file that holds this library (the DLL or the shared object, or the
// program when linked statically). Returns false when the system cannot tell, or when the
// path does not fit in size - 1 characters.
bool PlatformModuleFilePath(char* out, size_t size);

// Text of a string resource of this module; false when there is none.
bool PlatformLoadString(unsigned id, char* out, size_t size);

// ---- time ---------------------------------------------------------------------------

struct LocalTime {
    int year, month, day;  // month 1-12, day 1-31
    int hour, minute, second, millisecond;
    int dayOfWeek;  // 0 = Sunday
    int dayOfYear;  // 0-365
};

void PlatformLocalTime(LocalTime* out);

// Milliseconds since 1601-01-01 UTC (the Windows file time divided by 10000).
uint64_t PlatformFileTimeMs();

void PlatformSleepMs(unsigned ms);

// ---- files and folders ---------------------------------------------------------------

bool PlatformFileExists(const char* path);
bool PlatformDirectoryExists(const char* path);
bool PlatformCreateDirectory(const char* path);  // one level; true when it exists after
bool PlatformDeleteFile(const char* path);       // true when the file is gone after, also
                                                 // when its folder is missing
// Renames a file; false when it could not be (the file then keeps its name).
bool PlatformRenameFile(const char* from, const char* to);

// Replaces the file at `path` by `size` bytes so that a crash or a power cut at any instant
// leaves either the old file or the whole new one: the bytes go to "<path>.tmp", which is
// flushed to the disk and then renamed over `path`. Only the owner may read the file where
// the system has owners. False when a step failed; the old file then stands.
bool PlatformReplaceFileDurably(const char* path, const void* data, size_t size);

// Reads the whole file into *content when it holds at most maxSize bytes; kNotOpened when
// it cannot be opened for reading. A bigger one gives kTooBig and an empty *content: the
// size the system tells for it decides without a read, and one that has none (a pipe) is
// read to one byte past maxSize at most. *size, when asked for, gets the bytes read, or the
// size the system told for a file too big. What cannot be read once the file is open is
// left out.
enum class FileRead { kRead, kNotOpened, kTooBig };
FileRead PlatformReadFile(const char* path, size_t maxSize, std::string* content,
                          uint64_t* size = nullptr);

// Reads a small file that must be a plain file on the disk, never waiting for a writer:
// a named pipe, a device or a folder in its place is no such file (kNotRegular), nor one of
// more than `most` bytes (kTooLarge).
enum class SmallFileRead { kRead, kMissing, kUnreadable, kNotRegular, kTooLarge };
SmallFileRead PlatformReadSmallFile(const char* path, std::string* content, size_t most);

// Appends the bytes to the end of the file with one open, one write and one close,
// creating the file when needed; false when it cannot be opened or written. A missing
// folder is not made.
bool PlatformAppendFile(const char* path, const void* bytes, size_t size);

// How a line of the library's text files ends on disk: "\r\n" on Windows (as a text-mode
// stream writes "\n" there), "\n" on POSIX.
extern const char kTextLineEnd[];

// ---- message box ----------------------------------------------------------------------

enum MessageBoxKind : unsigned {
    kMbOk = 0x0,
    kMbIconExclamation = 0x30,
};
enum MessageBoxResult { kIdOk = 1, kIdCancel = 2 };

// A window of the system (an HWND on Windows).
using WindowHandle = void*;

// Modal message box with an OK button; returns kIdOk. It belongs to `owner`, a window of the
// calling thread, or without one it holds off every window of the thread. Without a window
// system the text goes to standard error. Every message box of the library comes through
// here.
int PlatformMessageBox(const char* text, const char* caption, unsigned kind, WindowHandle owner);

// ---- sockets ----------------------------------------------------------------------------

// Starts the system's sockets (once per process on Windows); 0 or the system's error.
int PlatformSocketsStartup();

using SocketHandle = intptr_t;
constexpr SocketHandle kInvalidSocket = -1;

// An IPv4 stream socket, or kInvalidSocket.
SocketHandle PlatformTcpSocket();
enum ConnectResult { kConnectOk, kConnectFailed, kConnectTimedOut };
// Connects to a dotted-decimal IPv4 address (no host names are resolved), waiting at most
// `milliseconds` for the peer to complete it, whatever signals arrive. A refusal fails at
// once; a connection still not made when the time is up is given up (kConnectTimedOut).
// The socket blocks again afterwards; the system's error tells why a connect failed.
ConnectResult PlatformSocketConnect(SocketHandle socket, const char* dottedIp, uint16_t port,
                                    unsigned milliseconds);
// Sends the whole block (on POSIX across signals and partial writes): the bytes sent, or -1
// when none could be.
long PlatformSocketSend(SocketHandle socket, const void* data, size_t size);
// Time-out of every later receive call on its own; false on failure.
bool PlatformSocketSetReceiveTimeout(SocketHandle socket, unsigned milliseconds);
// One receive: the bytes received, 0 when the peer closed, -1 on error or time-out; it ends
// within the receive time-out counted from the call, whatever signals arrive.
long PlatformSocketReceive(SocketHandle socket, void* buffer, size_t size);
void PlatformSocketClose(SocketHandle socket);
// Closes with a linger time of 0, so that the peer sees a reset instead of an orderly end.
void PlatformSocketAbort(SocketHandle socket);
// Lets every later send go out at once, however small (no coalescing); false on failure.
bool PlatformSocketSetNoDelay(SocketHandle socket);
// The system's number and text of the last socket error of this thread.
int PlatformSocketLastError();
void PlatformSocketErrorText(char* out, size_t size);
// Whether the last failed receive of this thread ran out of its receive time-out.
bool PlatformSocketLastWasTimeout();

// ---- windows that the exchange worker closes ------------------------------------------

// The window that the gateway worker sends its close message to: on Windows a real window
// (the progress dialog; a message-only window in tests), on POSIX, where there are no
// windows, a close-message counter.
//
// Posts the close message (WM_CLOSE, both parameters 0); false when it could not be posted.
bool PlatformPostClose(WindowHandle window);

// A target for close messages owned by the calling thread, its count of close messages
// received so far (taking them out of the queue), and its end.
WindowHandle PlatformCreateCloseTarget();
int PlatformTakeCloseMessages(WindowHandle window);
void PlatformDestroyCloseTarget(WindowHandle window);

// ---- text ---------------------------------------------------------------------------

// GBK text as UTF-8, for terminals; bytes that are no GBK come out as '?'. Returns the
// length written (cut to size - 1).
size_t PlatformGbkToUtf8(const char* gbk, char* out, size_t size);

// ---- serial ports and the printer port -------------------------------------------------

// The section of the settings file that names the device behind a port name on this system
// (COM2=/dev/ttyUSB0, PRN=/dev/usb/lp0): "PosixDevices" on POSIX, nullptr on Windows, which
// opens the names themselves.
extern const char* const kDeviceMapSection;

// The device that a port name of the settings ("COM2", "PRN") stands for. Windows opens the
// name itself. POSIX takes `mapped`, the value of the name in kDeviceMapSection (nullptr when
// the settings name none), else /dev/ttyS<n-1> for COMn and /dev/lp0 for PRN.
void PlatformDevicePath(const char* name, const char* mapped, char* out, size_t size);

using SerialHandle = intptr_t;
constexpr SerialHandle kInvalidSerial = -1;

// Opens a serial device for synchronous writing: the baud rate, 8 data bits, no parity,
// 1 stop bit, DTR on, the total read time-out; bytes go out unchanged. Settings the device
// refuses are left as they are (a plain file opens too). kInvalidSerial when it cannot be
// opened.
SerialHandle PlatformSerialOpen(const char* path, unsigned baudRate, unsigned readTimeoutMs);
// Writes the whole block; false when the system reports a failure.
bool PlatformSerialWrite(SerialHandle port, const void* bytes, size_t size);
void PlatformSerialClose(SerialHandle port);

// ---- the default printer ----------------------------------------------------------------

// One text document on the system's default printer: Windows draws it with GDI on one page,
// POSIX sends it as one text job to the CUPS default destination.
struct DefaultPrinter;

enum PrinterOpenResult {
    kPrinterNone,        // no default printer is set up
    kPrinterCannotOpen,  // a default is named but cannot be opened
    kPrinterOpened,
};

DefaultPrinter* PlatformDefaultPrinterOpen(PrinterOpenResult* result);
// Starts the document (and its one page); false when the printer refuses it.
bool PlatformPrinterStartDocument(DefaultPrinter* printer, const char* name);
// The index-th line of the page, as read from the print file (line end included).
void PlatformPrinterTextLine(DefaultPrinter* printer, int index, const char* text, size_t length);
// Ends the page and the document: the job goes to the printer.
void PlatformPrinterEndDocument(DefaultPrinter* printer);
void PlatformPrinterClose(DefaultPrinter* printer);

// ---- dynamic libraries ---------------------------------------------------------------

// File name of this library on this system ("libtavininterfaceqr.so", "tavininterfaceqr.dll").
extern const char kLibraryFileName[];

void* PlatformLoadLibrary(const char* path);
// Loads the library at exactly this full path: the system's search order cannot put
// another file of the same name in its place.
void* PlatformLoadLibraryAt(const char* fullPath);
void* PlatformLibrarySymbol(void* library, const char* name);
void PlatformFreeLibrary(void* library);
// Why the last load of this thread failed, in the system's words (GBK, as all our text; the
// number of the error included on Windows), with the path of the failed load where the
// words name the file. Call it right after the failed load.
void PlatformLibraryErrorText(const char* path, char* out, size_t size);

// File name of the PIN pad library beside this one ("TavinCom.dll", "libTavinCom.so").
extern const char kPinpadLibraryFileName[];

// The calling convention of the PIN pad library's entry point: __stdcall on 32-bit Windows,
// the system's own elsewhere.
#if defined(_WIN32) && !defined(_WIN64)
#define TAVIN_PINPAD_CALL __attribute__((stdcall))
#else
#define TAVIN_PINPAD_CALL
#endif

// Resources (dialog templates) are looked up in `library` from now on; nullptr gives them
// back to this library. Returns the one used before. Nothing to switch on POSIX.
void* PlatformSetResourceModule(void* library);
