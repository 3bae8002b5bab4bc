# The version header, generated from project(... VERSION ...) so that it can
# never disagree with the CMake package, the pkg-config file or the Debian
# package. It lies in the build tree beside nothing else, on the target's
# include path in the build tree and installed with the other headers, so
# that every way of taking the library finds it as "rvc_core_version.h".
if(NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "rvc_core: the project version must be major.minor.patch, "
        "not '${PROJECT_VERSION}'")
endif()

set(RVC_CORE_GENERATED_INCLUDE_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/rvc_core_version.h.in
    ${RVC_CORE_GENERATED_INCLUDE_DIR}/rvc_core_version.h @ONLY)
target_include_directories(rvc_core PUBLIC $<BUILD_INTERFACE:${RVC_CORE_GENERATED_INCLUDE_DIR}>)
