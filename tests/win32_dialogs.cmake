# Tests of the Win32 dialogs under Wine.
