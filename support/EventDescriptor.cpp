// SPDX-License-Identifier: MIT
#include "EventDescriptor.h"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

int openEventDescriptor() {
    const int descriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (descriptor < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd() failed");
    }
    return descriptor;
}

} // namespace

EventDescriptor::EventDescriptor() : fd(openEventDescriptor()) {}

void EventDescriptor::notify() const noexcept {
    const std::uint64_t one = 1;
    // The counter refuses a write only when it would overflow, and then the
    // descriptor is readable already.
    static_cast<void>(::write(fd.get(), &one, sizeof one));
}

void EventDescriptor::clear() const noexcept {
    std::uint64_t count = 0;
    // Reading resets the counter; nothing to read (EAGAIN) means it was clear.
    static_cast<void>(::read(fd.get(), &count, sizeof count));
}
