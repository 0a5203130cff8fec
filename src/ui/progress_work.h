// The progress dialogs run their work through here, on whichever thread: an exception that
// left a worker thread would end the process in the middle of a transaction.
#pragma once

#include "ui/progress_dialog.h"

// Runs the work and returns its result; when it throws, logs what it threw, posts the close
// request to `notify` (when there is one) and returns kProgressWorkThrew.
unsigned RunProgressWork(ProgressWork work, void* job, void* notify);
