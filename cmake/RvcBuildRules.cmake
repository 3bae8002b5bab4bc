# How the project's own targets are compiled and tested. Included by the
# top-level CMakeLists.txt; a host that adds rvc_core as a subdirectory keeps
# its own flags.

# C++17 without compiler extensions, and the project's warnings, for one
# target. The standard is a usage requirement, so a host of rvc_core gets
# C++17 too; the warnings stay with the target, and are errors with
# RVC_CORE_WARNINGS_AS_ERRORS (CI sets it; a newer compiler's new warning
# stops no one else's build).
function(rvc_set_compile_rules target)
    target_compile_features(${target} PUBLIC cxx_std_17)
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
    target_compile_options(${target} PRIVATE
        $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Wall -Wextra -Wpedantic -Wconversion
            -Wsign-conversion -Wnon-virtual-dtor -Woverloaded-virtual
            $<$<BOOL:${RVC_CORE_WARNINGS_AS_ERRORS}>:-Werror>>)
endfunction()

# A static library of the host programs, from the sources of the folder
# whose CMakeLists.txt declares it, with that folder on its users' include
# path:
#   rvc_add_tool_library(NAME SOURCES file... LINK target...)
function(rvc_add_tool_library name)
    cmake_parse_arguments(PARSE_ARGV 1 lib "" "" "SOURCES;LINK")
    if(lib_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "rvc_add_tool_library(${name}): unknown arguments "
            "${lib_UNPARSED_ARGUMENTS}; declare it in its folder's CMakeLists.txt")
    endif()
    add_library(${name} STATIC ${lib_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    rvc_set_compile_rules(${name})
    target_link_libraries(${name} PUBLIC ${lib_LINK})
endfunction()

# Adds an optional program's folder when every library it needs is there;
# otherwise one line names the first one missing and its Debian package:
#   rvc_add_optional_program(FOLDER NEEDS target name package [...])
function(rvc_add_optional_program folder)
    cmake_parse_arguments(PARSE_ARGV 1 program "" "" "NEEDS")
    while(program_NEEDS)
        list(POP_FRONT program_NEEDS target name package)
        if(NOT TARGET ${target})
            message(STATUS "${folder} is not built: ${name} is missing (Debian: ${package})")
            return()
        endif()
    endwhile()
    add_subdirectory(${folder})
endfunction()

# Registers tests, of every kind, with a label (unit, stress, tools,
# programs) that `ctest -L` selects:
#   rvc_add_test(NAME LABEL label SOURCES file... [LIBRARIES target...])
#     a GoogleTest executable; every case becomes a ctest test of its own so
#     that ctest runs them side by side.
#   rvc_add_test(NAME LABEL label COMMAND program arg... [TIMEOUT seconds]
#                [SKIP_RETURN_CODE code])
#     one ctest test that runs the command and passes when it exits 0; the
#     skip code marks it skipped.
function(rvc_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 test "" "LABEL;TIMEOUT;SKIP_RETURN_CODE" "SOURCES;LIBRARIES;COMMAND")
    if(NOT test_LABEL)
        message(FATAL_ERROR "rvc_add_test(${name}): LABEL is missing")
    endif()
    if(test_SOURCES)
        add_executable(${name} ${test_SOURCES})
        rvc_set_compile_rules(${name})
        target_link_libraries(${name} PRIVATE rvc_test_support ${test_LIBRARIES})
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30
            PROPERTIES LABELS ${test_LABEL})
    elseif(test_COMMAND)
        add_test(NAME ${name} COMMAND ${test_COMMAND})
        set_tests_properties(${name} PROPERTIES LABELS ${test_LABEL})
        if(test_TIMEOUT)
            set_tests_properties(${name} PROPERTIES TIMEOUT ${test_TIMEOUT})
        endif()
        if(DEFINED test_SKIP_RETURN_CODE)
            set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE ${test_SKIP_RETURN_CODE})
        endif()
    else()
        message(FATAL_ERROR "rvc_add_test(${name}): give SOURCES or COMMAND")
    endif()
endfunction()
