# Tests of the terminal dialogs, through a pseudo-terminal that stands in for the till's.
tavin_test(terminal_dialog_tests terminal_dialog_tests.cpp)
target_link_libraries(terminal_dialog_tests PRIVATE tavin_ui)
