// Serial devices over termios.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/write_all_posix.h"
#include "platform/serial_port.h"

namespace {

struct BaudRow {
    unsigned rate;
    speed_t speed;
};

const BaudRow kBaudRates[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// The line settings of the Windows port: raw bytes out (no output processing, so "\n" stays
// one byte), 8N1, receiver on, modem lines ignored for opening; a read waits at most the
// time-out (termios counts it in tenths of a second, at most 25.5 s).
void ApplyLineSettings(int fd, unsigned baudRate, unsigned readTimeoutMs) {
    termios line{};
    if (tcgetattr(fd, &line) != 0) return;  // no terminal (a file stands in): nothing to set
    for (const BaudRow& row : kBaudRates) {
        if (row.rate != baudRate) continue;
        cfsetispeed(&line, row.speed);
        cfsetospeed(&line, row.speed);
    }
    line.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    line.c_cflag |= CS8 | CREAD | CLOCAL;
    const unsigned tenths = readTimeoutMs / 100;
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = static_cast<cc_t>(tenths > 255 ? 255 : tenths);
    tcsetattr(fd, TCSANOW, &line);
    int dtr = TIOCM_DTR;
    ioctl(fd, TIOCMBIS, &dtr);  // a pseudo-terminal has no modem lines
}

}  // namespace

SerialHandle PlatformSerialOpen(const char* path, unsigned baudRate, unsigned readTimeoutMs) {
    // Not blocking on a modem line while opening; the writes are synchronous again after.
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kInvalidSerial;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ApplyLineSettings(fd, baudRate, readTimeoutMs);
    return fd;
}

bool PlatformSerialWrite(SerialHandle port, const void* bytes, size_t size) {
    return WriteAll(static_cast<int>(port), bytes, size);
}

void PlatformSerialClose(SerialHandle port) {
    if (port != kInvalidSerial) close(static_cast<int>(port));
}
