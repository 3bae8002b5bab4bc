#include "TerminationSignals.h"

#include "RetryingPoll.h"

#include <cerrno>
#include <system_error>

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t terminationSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

int openSignalDescriptor(const sigset_t& set) {
    const int descriptor = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (descriptor < 0) {
        throw std::system_error(errno, std::generic_category(), "signalfd() failed");
    }
    return descriptor;
}

sigset_t blockTermination() {
    const sigset_t set = terminationSet();
    sigset_t previous;
    const int error = ::pthread_sigmask(SIG_BLOCK, &set, &previous);
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_sigmask() failed");
    }
    return previous;
}

} // namespace

TerminationSignals::TerminationSignals()
    : previousMask(blockTermination()), signals([this] {
          try {
              return openSignalDescriptor(terminationSet());
          } catch (...) {
              ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
              throw;
          }
      }()) {}

TerminationSignals::~TerminationSignals() {
    // Restoring a mask that was valid before cannot fail.
    static_cast<void>(::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr));
}

int TerminationSignals::waitFor(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (received() == 0) {
        // Rounded up, so that the wait never ends before its deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return 0;
        }
        pollfd ready{signals.get(), POLLIN, 0};
        if (retryingPoll(&ready, 1, left) < 0) {
            throw std::system_error(errno, std::generic_category(), "poll() failed");
        }
    }
    return first;
}

int TerminationSignals::received() {
    if (first == 0) {
        first = readPending();
    }
    return first;
}

int TerminationSignals::readPending() {
    signalfd_siginfo info{};
    const ssize_t length = ::read(signals.get(), &info, sizeof info);
    if (length == static_cast<ssize_t>(sizeof info)) {
        return static_cast<int>(info.ssi_signo);
    }
    if (length < 0 && errno != EAGAIN && errno != EINTR) {
        throw std::system_error(errno, std::generic_category(), "read() of a signal failed");
    }
    return 0;
}
