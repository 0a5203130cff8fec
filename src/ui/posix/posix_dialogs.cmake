# The terminal counterparts of the dialogs.
target_sources(tavin_ui PRIVATE ui/posix/input_dialogs_terminal.cpp
                                ui/posix/progress_dialog_terminal.cpp)
