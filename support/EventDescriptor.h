#pragma once

#include <cerrno>
#include <system_error>

#include <sys/eventfd.h>

// A new event descriptor (eventfd, counter 0), close-on-exec and, unless
// asked otherwise, non-blocking: a wake-up for a thread that waits in poll()
// beside other descriptors. Throws std::system_error when the platform
// refuses it. The caller owns it (FileDescriptor).
inline int openEventDescriptor(bool nonBlocking = true) {
    const int descriptor = ::eventfd(0, EFD_CLOEXEC | (nonBlocking ? EFD_NONBLOCK : 0));
    if (descriptor < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd() failed");
    }
    return descriptor;
}
