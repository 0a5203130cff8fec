# The fuzz targets: one per parser, each in fuzz/<name>_fuzz.cpp, with its seed corpus in
# fuzz/corpus/<name>/ and, where one helps, a dictionary in fuzz/<name>.dict.
#
# Every native test run replays each corpus through its target once (<name>_fuzz_replay):
# the ordinary compiler, the build's sanitizers, GBK texts as shipped. A seed that fails
# again fails the run, and so does a former finding once it is copied into the corpus.
#
# The targets whose code reads or writes files run in a library folder held in memory
# (support/memory_folder.h, through the platform's folder seam): no input touches the disk,
# and each starts from the folder it needs.
#
# The libFuzzer binaries (<name>_fuzz) need clang, in a build folder of their own:
#   cmake -S . -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
#         -DTAVIN_FUZZ=ON
#   cmake --build build/fuzz --target fuzz_targets
# ./run fuzz [SECONDS] does that and runs every target (tests/fuzz/run_fuzz.sh); ./run test
# does it too and runs each for 2 s, so that a target that no longer builds fails the run.

set(TAVIN_FUZZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
option(TAVIN_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(TAVIN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TAVIN_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
    endif()
    # Optimised as the shipped build is: the inputs a second are those of the code a till runs
    # (about a tenth more than at -O1), and the stacks of a finding still name every line.
    set(TAVIN_FUZZ_FLAGS -g -O2 -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

    # The library's own sources, compiled once more with coverage for the fuzzer. clang
    # knows no GBK execution character set, so these objects (and the targets) are built
    # without it: in the fuzz binaries every text of the library is UTF-8. The parsers do not
    # care; the checks that do ask the build's encoding (fuzz_support.h).
    # What the layers link beyond each other (OpenSSL, CUPS, the loader, ...) is linked here
    # as the layers say it, so that a library a layer gains reaches the fuzz build with it.
    set(layers platform core gateway pinpad print ui entry)
    set(library_sources)
    set(include_roots)
    set(system_libraries)
    foreach(layer ${layers})
        get_target_property(dir tavin_${layer} SOURCE_DIR)
        get_target_property(sources tavin_${layer} SOURCES)
        foreach(source ${sources})
            if(NOT IS_ABSOLUTE ${source})
                set(source ${dir}/${source})
            endif()
            list(APPEND library_sources ${source})
        endforeach()
        list(APPEND include_roots ${CMAKE_BINARY_DIR}/layers/${layer})
        get_target_property(linked tavin_${layer} LINK_LIBRARIES)
        foreach(library ${linked})
            string(REGEX REPLACE "^tavin_" "" linked_layer "${library}")
            if(NOT library MATCHES "^tavin_" OR NOT linked_layer IN_LIST layers)
                list(APPEND system_libraries ${library})
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES system_libraries)
    # Imported targets are seen only in the folder that found them: found here once more.
    find_package(OpenSSL 3 REQUIRED)
    # With the test seams and the server sockets, which no layer holds.
    foreach(extra tavin_test_seams tavin_server_sockets)
        get_target_property(sources ${extra} SOURCES)
        foreach(source ${sources})
            list(APPEND library_sources ${PROJECT_SOURCE_DIR}/src/${source})
        endforeach()
    endforeach()
    add_library(tavin_fuzz_library STATIC ${library_sources})
    target_include_directories(tavin_fuzz_library PUBLIC ${include_roots}
                               PRIVATE ${TAVIN_CUPS_INCLUDE})
    target_compile_options(tavin_fuzz_library PRIVATE ${TAVIN_WARNINGS} ${TAVIN_FUZZ_FLAGS}
                           -fsanitize=fuzzer-no-link,address,undefined)
    target_link_libraries(tavin_fuzz_library
        PUBLIC tavin_cjson tavin_public_header tavin_version tavin_resource_ids
               ${system_libraries})
    add_custom_target(fuzz_targets)
    # The folder in memory stands in for the disk: no part of what is fuzzed, so it is left
    # out of the coverage, whose comparisons would cost time and feed its paths to the
    # fuzzer as words to try.
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/support/memory_folder.cpp
                                PROPERTIES COMPILE_OPTIONS -fno-sanitize=fuzzer)
    # The formatter's comparisons are of the library's own formats with its own constants:
    # no input of any target reaches them, so tracing them feeds the fuzzer nothing and costs
    # every log line a trace call a character. Its edges are still counted.
    set_source_files_properties(${PROJECT_SOURCE_DIR}/src/core/format_text.cpp
                                PROPERTIES COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
endif()

# tavin_fuzz_target(<name> LIBRARIES <layer libraries> [SOURCES <more test sources>]
#                   [OF <other name> DEFINITIONS <compile definitions>])
# OF builds another target's source (fuzz/<other name>_fuzz.cpp) with the definitions given,
# over that target's corpus and dictionary.
function(tavin_fuzz_target name)
    cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "OF" "LIBRARIES;SOURCES;DEFINITIONS")
    set(of ${name})
    if(FUZZ_OF)
        set(of ${FUZZ_OF})
    endif()
    set(sources ${TAVIN_FUZZ_DIR}/${of}_fuzz.cpp ${TAVIN_FUZZ_DIR}/fuzz_support.cpp ${FUZZ_SOURCES})
    if(TAVIN_FUZZ)
        add_executable(${name}_fuzz ${sources})
        target_compile_definitions(${name}_fuzz PRIVATE ${FUZZ_DEFINITIONS})
        target_include_directories(${name}_fuzz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${name}_fuzz PRIVATE tavin_fuzz_library)
        target_compile_options(${name}_fuzz PRIVATE ${TAVIN_WARNINGS} ${TAVIN_FUZZ_FLAGS}
                               -fsanitize=fuzzer,address,undefined)
        target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
        add_dependencies(fuzz_targets ${name}_fuzz)
        set_property(GLOBAL APPEND PROPERTY TAVIN_FUZZ_NAMES "${name} ${of}")
    elseif(NOT WIN32)
        add_executable(${name}_fuzz_replay ${TAVIN_FUZZ_DIR}/fuzz_replay_main.cpp ${sources})
        target_compile_definitions(${name}_fuzz_replay PRIVATE ${FUZZ_DEFINITIONS})
        target_include_directories(${name}_fuzz_replay PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${name}_fuzz_replay PRIVATE ${FUZZ_LIBRARIES} tavin_test_seams)
        tavin_target_defaults(${name}_fuzz_replay)
        add_test(NAME ${name}_fuzz_replay
                 COMMAND ${name}_fuzz_replay ${TAVIN_FUZZ_DIR}/corpus/${of})
    endif()
endfunction()

set(TAVIN_FUZZ_FOLDER ${CMAKE_CURRENT_SOURCE_DIR}/support/test_folder.cpp
                      ${CMAKE_CURRENT_SOURCE_DIR}/support/memory_folder.cpp
                      ${CMAKE_CURRENT_SOURCE_DIR}/support/closed_port.cpp)
set(TAVIN_FUZZ_RECORD ${TAVIN_FUZZ_DIR}/fuzz_record.cpp ${TAVIN_FUZZ_FOLDER})

tavin_fuzz_target(gif_walker LIBRARIES tavin_ui)
tavin_fuzz_target(abmcs_request LIBRARIES tavin_entry tavin_cjson
                  SOURCES ${PROJECT_SOURCE_DIR}/src/entry/abmcs.cpp ${TAVIN_FUZZ_FOLDER})
tavin_fuzz_target(abmcs_request_layouts OF abmcs_request LIBRARIES tavin_entry tavin_cjson
                  SOURCES ${PROJECT_SOURCE_DIR}/src/entry/abmcs.cpp ${TAVIN_FUZZ_FOLDER}
                  DEFINITIONS TAVIN_FUZZ_EXTRA_LAYOUTS)
tavin_fuzz_target(reply_json LIBRARIES tavin_gateway tavin_cjson SOURCES ${TAVIN_FUZZ_FOLDER})
tavin_fuzz_target(reply_framing LIBRARIES tavin_gateway tavin_server_sockets
                  SOURCES ${TAVIN_FUZZ_FOLDER})
tavin_fuzz_target(settings LIBRARIES tavin_core SOURCES ${TAVIN_FUZZ_FOLDER})
tavin_fuzz_target(settings_table LIBRARIES tavin_core SOURCES ${TAVIN_FUZZ_FOLDER})
tavin_fuzz_target(pending_journal LIBRARIES tavin_entry tavin_cjson SOURCES ${TAVIN_FUZZ_FOLDER})
tavin_fuzz_target(log LIBRARIES tavin_core SOURCES ${TAVIN_FUZZ_FOLDER})
tavin_fuzz_target(settle LIBRARIES tavin_print)
tavin_fuzz_target(receipt LIBRARIES tavin_print tavin_gateway tavin_cjson SOURCES ${TAVIN_FUZZ_RECORD})
tavin_fuzz_target(pinpad_frame LIBRARIES tavin_pinpad tavin_gateway tavin_cjson
                  SOURCES ${TAVIN_FUZZ_RECORD})

if(TAVIN_FUZZ)
    # The targets that ./run fuzz runs, in this order, each with the name of its corpus.
    get_property(names GLOBAL PROPERTY TAVIN_FUZZ_NAMES)
    string(REPLACE ";" "\n" names "${names}")
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${names}\n")
endif()
