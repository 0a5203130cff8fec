// How a modal dialog of the library ended; the values are those of the window system's
// OK and Cancel buttons.
#pragma once

enum DialogResult { kDialogOk = 1, kDialogCancel = 2 };
