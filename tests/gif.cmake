# Tests of the GIF block walker and its fuzz target.
if(WIN32)
    set(TAVIN_SPINNER_GIF "Z:${PROJECT_SOURCE_DIR}/res/spinner.gif")
else()
    set(TAVIN_SPINNER_GIF "${PROJECT_SOURCE_DIR}/res/spinner.gif")
endif()
tavin_test(gif_walker_tests gif_walker_tests.cpp)
target_link_libraries(gif_walker_tests PRIVATE tavin_ui)
target_compile_definitions(gif_walker_tests PRIVATE TAVIN_SPINNER_GIF="${TAVIN_SPINNER_GIF}")

# The fuzz target's seed corpus, replayed through the target with the ordinary compiler on
# every test run, so each seed (and every crash that is turned into one) stays fixed.
set(TAVIN_GIF_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/gif_walker)
if(NOT WIN32)
    add_executable(gif_walker_fuzz_replay fuzz/fuzz_replay_main.cpp fuzz/gif_walker_fuzz.cpp)
    target_link_libraries(gif_walker_fuzz_replay PRIVATE tavin_ui)
    tavin_target_defaults(gif_walker_fuzz_replay)
    add_test(NAME gif_walker_fuzz_replay COMMAND gif_walker_fuzz_replay ${TAVIN_GIF_CORPUS})
endif()

# The libFuzzer binary itself, in a build folder of its own configured with clang:
#   cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
#         -DTAVIN_FUZZ=ON
#   cmake --build build/fuzz --target gif_walker_fuzz
#   build/fuzz/tests/gif_walker_fuzz -max_total_time=30 <new corpus folder> <seed folder>
# It compiles the walker itself: the layer library's GBK execution character set is one
# that clang does not know, and the walker holds no text.
option(TAVIN_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(TAVIN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TAVIN_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
    endif()
    add_executable(gif_walker_fuzz fuzz/gif_walker_fuzz.cpp ${PROJECT_SOURCE_DIR}/src/ui/gif_walker.cpp)
    target_include_directories(gif_walker_fuzz PRIVATE ${CMAKE_BINARY_DIR}/layers/ui)
    target_compile_options(gif_walker_fuzz PRIVATE ${TAVIN_WARNINGS} -g
                           -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
    target_link_options(gif_walker_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
endif()
