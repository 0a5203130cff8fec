# Tests of the GIF block walker (its fuzz target is in fuzz/fuzz.cmake).
if(WIN32)
    set(TAVIN_SPINNER_GIF "Z:${PROJECT_SOURCE_DIR}/res/spinner.gif")
else()
    set(TAVIN_SPINNER_GIF "${PROJECT_SOURCE_DIR}/res/spinner.gif")
endif()
tavin_test(gif_walker_tests gif_walker_tests.cpp)
target_link_libraries(gif_walker_tests PRIVATE tavin_ui)
target_compile_definitions(gif_walker_tests PRIVATE TAVIN_SPINNER_GIF="${TAVIN_SPINNER_GIF}")
