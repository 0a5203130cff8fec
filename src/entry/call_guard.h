// One transaction at a time. The library keeps its transaction in process-wide state (the
// record, the settings, the marker, the journal), so a call that arrives while another runs,
// from another thread or re-entered on the same thread from a dialog's message loop, is
// answered at once and touches none of it.
#pragma once

#include "platform/file_lock.h"

// The running call's turn, held from its start to its return.
class CallTurn {
public:
    CallTurn();
    ~CallTurn();
    CallTurn(const CallTurn&) = delete;
    CallTurn& operator=(const CallTurn&) = delete;

    // False when another call holds the turn: this one must not go on.
    bool Taken() const { return taken_; }

private:
    bool taken_;
};

// The library folder's turn, across host processes that load the library from one folder:
// taken once the call knows its folder, held to the call's return. A call waits a few
// seconds for another process's call, then gives up.
class FolderTurn {
public:
    explicit FolderTurn(const char* folder);
    ~FolderTurn();
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;

    // False when another process held the folder for the whole wait: this call must not go
    // on. A folder where no lock file can be made has no turns to take (logged).
    bool Taken() const { return taken_; }

private:
    FileLockHandle lock_ = kNoFileLock;
    bool taken_ = true;
};

// Answers a call that found the turn taken: "FN" and "交易进行中，请稍后" in the basic
// layout, written to the host's buffer and the log (one line), nothing else. Returns
// Abmcs's status, -1.
int AnswerCallRefused(char* response);
