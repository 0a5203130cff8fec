# The Win32 dialogs, drawn from this library's dialog templates (res/).
target_sources(tavin_ui PRIVATE
    ui/win32/dialog_base.cpp
    ui/win32/dialog_look.cpp
    ui/win32/edit_ex.cpp
    ui/win32/input_dialogs_win32.cpp
    ui/win32/progress_dialog_win32.cpp
    ui/win32/window_guard.cpp)
target_link_libraries(tavin_ui PRIVATE tavin_resource_ids gdi32)
