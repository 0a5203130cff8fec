# Tests of the terminal dialogs, through a pseudo-terminal that stands in for the till's.
tavin_test(terminal_dialog_tests terminal_dialog_tests.cpp support/throwing_exchange.cpp
                                 ${PROJECT_SOURCE_DIR}/src/entry/abmcs.cpp)
target_link_libraries(terminal_dialog_tests PRIVATE tavin_ui tavin_entry gateway_sim)
