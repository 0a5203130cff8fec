# The Win32 dialogs.
target_sources(tavin_ui PRIVATE ui/input_dialogs.cpp ui/progress_dialog.cpp)
