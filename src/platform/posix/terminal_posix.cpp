// The controlling terminal over termios.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix/write_all_posix.h"
#include "platform/seams.h"
#include "platform/terminal.h"

struct Terminal {
    int fd;
    termios saved;
};

namespace {

void SetReason(char* reason, size_t size, const char* what, const char* path, int error) {
    if (size > 0) snprintf(reason, size, "%s %s: %s", what, path, strerror(error));
}

// The prompt's settings: bytes as typed, one at a time, nothing echoed (the prompt echoes
// what it takes, and only that). Carriage return and line feed stay apart so that a
// scanner's CR LF is one Enter, not two. Ctrl-C must not become a signal: the host owns
// its signal dispositions, and a host stopped by one would leave the terminal without echo.
termios PromptSettings(const termios& saved) {
    termios prompt = saved;
    prompt.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    prompt.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    prompt.c_cc[VMIN] = 1;
    prompt.c_cc[VTIME] = 0;
    return prompt;
}

}  // namespace

Terminal* PlatformTerminalOpen(char* reason, size_t size) {
    const PlatformSeams* seams = ActiveSeams();
    const char* path =
        seams != nullptr && seams->terminalPath != nullptr ? seams->terminalPath : "/dev/tty";
    const int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        SetReason(reason, size, "cannot open", path, errno);
        return nullptr;
    }
    termios saved{};
    if (tcgetattr(fd, &saved) != 0) {
        SetReason(reason, size, "no terminal settings for", path, errno);
        close(fd);
        return nullptr;
    }
    // A host in the background would be stopped by the first read (or by the settings).
    const pid_t foreground = tcgetpgrp(fd);
    if (foreground > 0 && foreground != getpgrp()) {
        if (size > 0) snprintf(reason, size, "%s belongs to another process group", path);
        close(fd);
        return nullptr;
    }
    // Flushing the keys typed so far: they were meant for whatever read the terminal before.
    const termios prompt = PromptSettings(saved);
    if (tcsetattr(fd, TCSAFLUSH, &prompt) != 0) {
        SetReason(reason, size, "cannot set up", path, errno);
        close(fd);
        return nullptr;
    }
    return new Terminal{fd, saved};
}

int PlatformTerminalReadByte(Terminal* terminal, int timeoutMs) {
    pollfd wait{terminal->fd, POLLIN, 0};
    for (;;) {
        const int ready = poll(&wait, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return kTerminalTimedOut;
        if (ready < 0) return kTerminalEnd;
        unsigned char byte = 0;
        const ssize_t got = read(terminal->fd, &byte, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return kTerminalEnd;
        // Without line editing the terminal no longer turns its end-of-file key into an end.
        const cc_t endOfFile = terminal->saved.c_cc[VEOF];
        if (endOfFile != _POSIX_VDISABLE && byte == endOfFile) return kTerminalEnd;
        return byte;
    }
}

bool PlatformTerminalWrite(Terminal* terminal, const char* bytes, size_t length) {
    return WriteAll(terminal->fd, bytes, length);
}

void PlatformTerminalClose(Terminal* terminal) {
    if (terminal == nullptr) return;
    // Keys typed while the prompt was up were the prompt's; they must not reach the host.
    tcsetattr(terminal->fd, TCSAFLUSH, &terminal->saved);
    close(terminal->fd);
    delete terminal;
}
