# SPDX-License-Identifier: MIT
# Finds libmosquitto, the MQTT client library of rvc-mqtt, through pkg-config
# or, without it, by its header and library; defines Libmosquitto::Libmosquitto.
# As a find module it follows find_package's switches: configure with
# -DCMAKE_DISABLE_FIND_PACKAGE_Libmosquitto=ON to build as if it were missing.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
    pkg_check_modules(PC_LIBMOSQUITTO QUIET libmosquitto)
endif()
find_path(LIBMOSQUITTO_INCLUDE_DIR mosquitto.h HINTS ${PC_LIBMOSQUITTO_INCLUDE_DIRS})
find_library(LIBMOSQUITTO_LIBRARY mosquitto HINTS ${PC_LIBMOSQUITTO_LIBRARY_DIRS})

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Libmosquitto
    REQUIRED_VARS LIBMOSQUITTO_LIBRARY LIBMOSQUITTO_INCLUDE_DIR)

if(Libmosquitto_FOUND AND NOT TARGET Libmosquitto::Libmosquitto)
    add_library(Libmosquitto::Libmosquitto UNKNOWN IMPORTED)
    set_target_properties(Libmosquitto::Libmosquitto PROPERTIES
        IMPORTED_LOCATION ${LIBMOSQUITTO_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${LIBMOSQUITTO_INCLUDE_DIR})
endif()
mark_as_advanced(LIBMOSQUITTO_INCLUDE_DIR LIBMOSQUITTO_LIBRARY)
