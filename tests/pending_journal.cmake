# The pending-transaction journal: its entry, the driver's use of it, and a host process
# killed in the middle of a payment (mis-host, with the library copied into a test folder).
if(NOT TARGET gateway_sim)
    return()
endif()
if(WIN32)
    set(_child_system support/child_process_win32.cpp support/pinned_file_win32.cpp)
    set(TAVIN_MIS_HOST_DEFINE "TAVIN_MIS_HOST=\"Z:$<TARGET_FILE:mis-host>\"")
else()
    set(_child_system support/child_process_posix.cpp support/pinned_file_posix.cpp)
    set(TAVIN_MIS_HOST_DEFINE "TAVIN_MIS_HOST=\"$<TARGET_FILE:mis-host>\"")
endif()
tavin_test(pending_journal_tests pending_journal_tests.cpp ${_child_system}
                                 ${PROJECT_SOURCE_DIR}/src/entry/abmcs.cpp)
target_link_libraries(pending_journal_tests PRIVATE tavin_entry gateway_sim)
target_include_directories(pending_journal_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools)
add_dependencies(pending_journal_tests tavininterfaceqr mis-host)
target_compile_definitions(pending_journal_tests PRIVATE ${TAVIN_LIBRARY_DEFINE}
                                                         ${TAVIN_MIS_HOST_DEFINE})
