#include "ProgramStart.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

bool isOpenDescriptor(int descriptor) noexcept {
    return ::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF;
}

bool prepareStandardDescriptors() noexcept {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (!isOpenDescriptor(descriptor)) {
            // open returns the lowest free descriptor: this one.
            const int opened = ::open("/dev/null", O_RDWR);
            if (opened != descriptor) {
                return false;
            }
        }
    }
    return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}
