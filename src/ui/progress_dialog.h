// The progress dialog: shows `text` while the work runs behind it and returns, after the
// work has ended, what the work returned. The work gets `job`, which the caller lends it
// and does not touch until the dialog returns, and the address of the window handle to
// which it posts its one close message when it is done.
#pragma once

using ProgressWork = unsigned (*)(void* job, void* notify);

// What the call returns for a work that threw (the exception is logged and the dialog
// closes): no work's own result.
constexpr unsigned kProgressWorkThrew = 0xFFFFFFFFu;

unsigned RunExchangeWithProgress(const char* text, ProgressWork work, void* job);
