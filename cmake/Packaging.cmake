# What hosts built without CMake take: the version header beside the other
# headers, a pkg-config file for each library, the licence, and (top level
# only) a Debian package by CPack.
# Included from the install rules, after the library's own.

install(FILES ${RVC_CORE_GENERATED_INCLUDE_DIR}/rvc_core_version.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rvc_core)

# pkg-config: the prefix is written relative to the .pc file's own folder.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    message(FATAL_ERROR "rvc_core: CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_INCLUDEDIR must be "
        "relative to the prefix for the relocatable pkg-config file")
endif()
file(RELATIVE_PATH RVC_CORE_PC_PREFIX_FROM_PCFILEDIR
    /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" RVC_CORE_PC_PREFIX_FROM_PCFILEDIR "${RVC_CORE_PC_PREFIX_FROM_PCFILEDIR}")
foreach(library rvc_core rvc_simulated)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${library}.pc.in
        ${CMAKE_CURRENT_BINARY_DIR}/${library}.pc @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${library}.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# The licence travels with every install, in the place and the machine-readable
# form (DEP-5) that Debian wants, made from LICENSE so that its text is
# written once.
set(RVC_CORE_DEBIAN_PACKAGE librvc-core-dev)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
    message(FATAL_ERROR "rvc_core: LICENSE has no line 'Copyright (c) ...' before its text")
endif()
set(RVC_CORE_COPYRIGHT "${CMAKE_MATCH_1}")
# A DEP-5 text field: every line indented by one blank, an empty one as " .".
string(REPLACE "\n\n" "\n.\n" licence_field "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " licence_field " ${licence_field}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${RVC_CORE_COPYRIGHT}
License: ${RVC_CORE_SPDX_LICENSE}
${licence_field}
")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${RVC_CORE_DEBIAN_PACKAGE})

if(NOT PROJECT_IS_TOP_LEVEL)
    return()
endif()

# The Debian package: configure with CMAKE_INSTALL_PREFIX=/usr (the preset
# `package` does) so that the library lands in Debian's multiarch folder.
set(RVC_CORE_PACKAGE_MAINTAINER "rvc_core maintainers <maintainers@rvc-core.invalid>"
    CACHE STRING "Maintainer field of the Debian package: Name <address>")

# A static library needs at link time only the C library and the C++ standard
# library it was compiled against; both belong to any C++ toolchain, and the
# owners of the files this compiler links are named here, at least at the
# upstream versions built against, so that a host on another compiler still
# gets a libstdc++ and a libc that resolve our symbols. Threads are in the C
# library. Headers only of the standard library are used.
function(rvc_core_owning_package file result)
    set(${result} "" PARENT_SCOPE)
    set(version_format "\${Version}")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${file}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT IS_ABSOLUTE "${path}")
        return()
    endif()
    # The development link (libstdc++.so) belongs to the -dev package, the
    # file it points to to the run-time one: ask for the link itself.
    cmake_path(NORMAL_PATH path)
    execute_process(COMMAND dpkg-query --search "${path}"
        OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status
        ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:, ]+)")
        return()
    endif()
    set(package ${CMAKE_MATCH_1})
    # At least the upstream version built against: newer symbol versions may be in use.
    execute_process(COMMAND dpkg-query --show --showformat=${version_format} ${package}
        OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status
        ERROR_QUIET)
    if(status EQUAL 0 AND version MATCHES "^([0-9]+:)?([0-9][0-9.]*)")
        set(${result} "${package} (>= ${CMAKE_MATCH_2})" PARENT_SCOPE)
    else()
        set(${result} ${package} PARENT_SCOPE)
    endif()
endfunction()

if(NOT DEFINED CACHE{RVC_CORE_PACKAGE_DEPENDS})
    rvc_core_owning_package(libc.so libc_dev)
    rvc_core_owning_package(libstdc++.so libstdcxx_dev)
    if(NOT libc_dev)
        set(libc_dev libc6-dev)
    endif()
    if(NOT libstdcxx_dev)
        set(libstdcxx_dev libstdc++-dev)
    endif()
    set(RVC_CORE_PACKAGE_DEPENDS "${libc_dev}, ${libstdcxx_dev}" CACHE STRING
        "Depends field of the Debian package: what linking the static library needs")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rvc_core)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION} (C++17 development files)")
# CPack indents each line of the extended description as the control file wants.
set(CPACK_PACKAGE_DESCRIPTION "rvc_core is the control software of a robot vacuum cleaner as a
C++17 class library. This package holds its headers (with rvc_core_version.h),
the static libraries rvc_core and rvc_simulated (the devices and the network
that drive a simulator of the robot's hardware), the CMake package
(find_package(rvc_core)) and the pkg-config files (rvc_core, rvc_simulated).
Licence: ${RVC_CORE_SPDX_LICENSE}.")
set(CPACK_PACKAGE_CONTACT "${RVC_CORE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_NAME ${RVC_CORE_DEBIAN_PACKAGE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RVC_CORE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${RVC_CORE_PACKAGE_DEPENDS}")
# Architecture: CPack asks dpkg --print-architecture.
include(CPack)
