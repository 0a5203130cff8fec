# The terminal counterparts of the dialogs.
target_sources(tavin_ui PRIVATE ui/input_dialogs.cpp ui/progress_dialog.cpp)
