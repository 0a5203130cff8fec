# Many payments in one process against the gateway simulator (TAVIN_LOAD_PAYMENTS sets
# how many). The process usage is read through each system's own calls.
if(TARGET gateway_sim)
    if(WIN32)
        set(_usage_system support/process_usage_win32.cpp)
    else()
        set(_usage_system support/process_usage_posix.cpp)
    endif()
    tavin_test(load_tests load_tests.cpp support/process_usage.cpp ${_usage_system}
                          ${PROJECT_SOURCE_DIR}/src/entry/abmcs.cpp)
    target_link_libraries(load_tests PRIVATE tavin_entry gateway_sim)
    if(WIN32)
        target_link_libraries(load_tests PRIVATE psapi ntdll)
    endif()
endif()
