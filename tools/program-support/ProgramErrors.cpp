#include "ProgramErrors.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <system_error>

std::string signalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(signal);
    }
}

void requireWritten(std::ostream& stream, const std::string& what) {
    errno = 0;
    stream.flush();
    if (!stream) {
        const int error = errno;
        throw std::runtime_error(
            "cannot write to " + what +
            (error != 0 ? ": " + std::generic_category().message(error) : std::string()));
    }
}

void exitWhileLoopRuns(const char* program, int status, const std::string& message) {
    std::cout.flush();
    std::cerr << program << ": " << message << std::endl;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the one thread that ends the process
    std::exit(status);
}
