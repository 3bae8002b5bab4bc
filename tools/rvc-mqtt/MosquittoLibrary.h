#pragma once

#include <mosquitto.h>

// libmosquitto's process-wide set-up, done once before the first client and
// undone after main() returns. Thread-safe.
inline void initMosquittoLibrary() {
    static const struct Library {
        Library() { mosquitto_lib_init(); }
        ~Library() { mosquitto_lib_cleanup(); }
        Library(const Library&) = delete;
        Library& operator=(const Library&) = delete;
        Library(Library&&) = delete;
        Library& operator=(Library&&) = delete;
    } library;
}
