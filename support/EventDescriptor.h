#pragma once

#include "FileDescriptor.h"

// A wake-up for a thread that waits in poll() beside other descriptors: an
// event counter (eventfd) whose descriptor() turns readable at notify() and
// stays so until clear(). Close-on-exec and non-blocking; closed by the
// destructor. notify() and clear() may be called from any thread and never
// fail. The constructor throws std::system_error when the platform refuses.
class EventDescriptor {
public:
    EventDescriptor();
    EventDescriptor(const EventDescriptor&) = delete;
    EventDescriptor& operator=(const EventDescriptor&) = delete;
    EventDescriptor(EventDescriptor&&) = delete;
    EventDescriptor& operator=(EventDescriptor&&) = delete;
    ~EventDescriptor() = default;

    int descriptor() const noexcept { return fd.get(); }
    void notify() const noexcept;
    void clear() const noexcept;

private:
    FileDescriptor fd;
};
