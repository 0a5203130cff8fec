# The Win32 dialogs under Wine on a virtual display: the test program carries the
# library's resources itself, as it links the code statically.
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")
add_executable(win32_dialog_tests win32_dialog_tests.cpp support/throwing_exchange.cpp
                                  ${PROJECT_SOURCE_DIR}/src/entry/abmcs.cpp
                                  ${PROJECT_SOURCE_DIR}/res/tavininterfaceqr.rc)
target_link_libraries(win32_dialog_tests PRIVATE tavin_test_support tavin_test_seams tavin_entry gateway_sim
                                                 tavin_version tavin_resource_ids ole32 oleaut32
                                                 uuid)
target_include_directories(win32_dialog_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools)
tavin_target_defaults(win32_dialog_tests)
add_test(NAME win32_dialog_tests
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/with_xvfb.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
                 $<TARGET_FILE:win32_dialog_tests>)
set_tests_properties(win32_dialog_tests PROPERTIES SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
