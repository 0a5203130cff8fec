# What ships to integrators: the settings sample, the archives and the import library.

if(WIN32)
    set(_sample "Z:${PROJECT_SOURCE_DIR}/package/mis.ini")
else()
    set(_sample "${PROJECT_SOURCE_DIR}/package/mis.ini")
endif()
tavin_test(package_sample_tests package_sample_tests.cpp)
target_compile_definitions(package_sample_tests PRIVATE TAVIN_SAMPLE_INI="${_sample}")

if(NOT WIN32)
    add_test(NAME package_sample_keys
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/check_sample_keys.sh
                     ${PROJECT_SOURCE_DIR}/src/core/settings.cpp
                     ${PROJECT_SOURCE_DIR}/package/mis.ini)
    add_test(NAME package_doc_texts
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/check_doc_texts.sh
                     $<TARGET_FILE:tavininterfaceqr> ${PROJECT_SOURCE_DIR}/README.md
                     ${PROJECT_SOURCE_DIR}/package/REFERENCE.txt)
    add_test(NAME package_archives
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/dist_selftest.sh
                     ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/package-selftest)
endif()

if(WIN32)
    # A host that includes abmcs.h and links the import library, as an integrator's does,
    # beside a copy of the DLL in a folder of its own (the library writes its log there).
    set(_host_dir ${CMAKE_CURRENT_BINARY_DIR}/implib-host)
    add_executable(implib_host package/implib_host.c)
    target_link_libraries(implib_host PRIVATE tavin_public_header
                          $<TARGET_LINKER_FILE:tavininterfaceqr>)
    add_dependencies(implib_host tavininterfaceqr)
    set_target_properties(implib_host PROPERTIES C_STANDARD 99 RUNTIME_OUTPUT_DIRECTORY ${_host_dir})
    target_compile_options(implib_host PRIVATE -Wall -Wextra -Werror)
    add_custom_command(TARGET implib_host POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tavininterfaceqr> ${_host_dir}/
        VERBATIM)
    add_test(NAME import_library_host COMMAND implib_host WORKING_DIRECTORY ${_host_dir})

    # The same call from a host built as MSVC-style toolchains build one, linked against
    # tavininterfaceqr.lib. The host is compiled and linked when the test runs, so that a
    # library that does not resolve Abmcs@8 fails this test, not the build.
    find_program(TAVIN_CLANG clang)
    find_program(TAVIN_LLD_LINK lld-link)
    set(_msvc_lib $<TARGET_LINKER_FILE_DIR:tavininterfaceqr>/tavininterfaceqr.lib)
    add_test(NAME import_library_msvc_host
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/msvc_host_test.sh
                     ${TAVIN_CLANG} ${TAVIN_LLD_LINK} ${TAVIN_LLVM_DLLTOOL}
                     ${PROJECT_SOURCE_DIR}/include ${_msvc_lib} $<TARGET_FILE:tavininterfaceqr>
                     ${CMAKE_CURRENT_BINARY_DIR}/msvc-host ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(import_library_msvc_host PROPERTIES SKIP_RETURN_CODE 77)

    add_test(NAME import_library_paths
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/check_implib_paths.sh
                     ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}
                     $<TARGET_LINKER_FILE:tavininterfaceqr> ${_msvc_lib})
endif()
