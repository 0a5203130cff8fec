# The fault matrix: every fault of the gateway's way back against every transaction type,
# in both framings. Its cells are spread over several processes (GoogleTest's shards), so
# that ctest -j runs them side by side.
if(NOT TARGET gateway_sim)
    return()
endif()

set(TAVIN_MATRIX_SHARDS 8)
add_executable(fault_matrix_tests fault_matrix_tests.cpp ${PROJECT_SOURCE_DIR}/src/entry/abmcs.cpp)
target_link_libraries(fault_matrix_tests PRIVATE tavin_test_support tavin_test_seams tavin_entry
                                                 gateway_sim)
target_include_directories(fault_matrix_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools)
tavin_target_defaults(fault_matrix_tests)
if(WIN32)
    # The progress dialog's template and spinner: the test program carries the library's
    # resources itself, as it links the code statically.
    target_sources(fault_matrix_tests PRIVATE ${PROJECT_SOURCE_DIR}/res/tavininterfaceqr.rc)
    target_link_libraries(fault_matrix_tests PRIVATE tavin_version tavin_resource_ids)
    if(NOT CMAKE_RC_FLAGS MATCHES "-c 65001")
        set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")
    endif()
endif()

math(EXPR TAVIN_MATRIX_LAST_SHARD "${TAVIN_MATRIX_SHARDS} - 1")
# One ctest test per shard of the cells whose names match `filter`.
function(tavin_matrix_shards label filter)
    foreach(shard RANGE ${TAVIN_MATRIX_LAST_SHARD})
        set(name fault_matrix_${label}_${shard})
        add_test(NAME ${name} COMMAND fault_matrix_tests --gtest_filter=${filter})
        set_tests_properties(${name} PROPERTIES TIMEOUT 300 ENVIRONMENT
                             "GTEST_TOTAL_SHARDS=${TAVIN_MATRIX_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
endfunction()

tavin_matrix_shards(silent "Silent/*")
if(WIN32)
    # Behind the progress dialog, on a virtual display of its own: one ctest test, whose
    # shards run side by side on that display.
    add_test(NAME fault_matrix_dialogs
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/with_xvfb.sh
                     bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/in_shards.sh ${TAVIN_MATRIX_SHARDS}
                     ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:fault_matrix_tests>
                     --gtest_filter=Dialogs/*)
    set_tests_properties(fault_matrix_dialogs PROPERTIES SKIP_RETURN_CODE 77 RUN_SERIAL TRUE
                         TIMEOUT 600)
else()
    tavin_matrix_shards(timer_signal "TimerSignal/*")
endif()
