// SPDX-License-Identifier: MIT
#include "StateFolder.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string failure(const std::string& path, const std::string& what, int error) {
    return path + ": " + what + ": " + std::error_code(error, std::generic_category()).message();
}

int lockedFile(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw StateFolder::Unusable(folder + ": cannot make the folder: " + error.message());
    }
    const std::string path = folder + "/lock";
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        throw StateFolder::Unusable(failure(path, "cannot open", errno));
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK) {
            throw StateFolder::Busy(folder + ": in use by another program");
        }
        throw StateFolder::Unusable(failure(path, "cannot lock", error));
    }
    return descriptor;
}

// Writes all of `text`, retrying short writes and interruptions.
bool writeAll(int descriptor, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written < 0 && errno != EINTR) {
            return false;
        }
        done += written > 0 ? static_cast<std::size_t>(written) : 0U;
    }
    return true;
}

} // namespace

StateFolder::StateFolder(const std::string& root, const std::string& robotId)
    : folder(root + "/" + robotId), lock(lockedFile(folder)) {}

std::optional<std::string> StateFolder::defaultRoot(const char* stateHome, const char* home) {
    if (stateHome != nullptr && stateHome[0] == '/') {
        return std::string(stateHome) + "/rvc-core";
    }
    if (home == nullptr || home[0] == '\0') {
        return std::nullopt;
    }
    return std::string(home) + "/.local/state/rvc-core";
}

std::string StateFolder::rootOr(const std::string& given) {
    if (!given.empty()) {
        return given;
    }
    // NOLINTNEXTLINE(concurrency-mt-unsafe): called before any other thread starts
    const char* stateHome = std::getenv("XDG_STATE_HOME");
    // NOLINTNEXTLINE(concurrency-mt-unsafe): called before any other thread starts
    const char* home = std::getenv("HOME");
    return defaultRoot(stateHome, home).value_or("");
}

std::optional<std::string> StateFolder::read(const std::string& name, std::size_t maxBytes) const {
    const std::string path = pathOf(name);
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw Unusable(failure(path, "cannot open", errno));
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw Unusable(path + ": not a regular file");
    }
    std::string text;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            throw Unusable(failure(path, "cannot read", errno));
        }
        if (count == 0) {
            return text;
        }
        text.append(buffer.data(), static_cast<std::size_t>(count));
        if (text.size() > maxBytes) {
            throw Unusable(path + ": larger than " + std::to_string(maxBytes) + " bytes");
        }
    }
}

// Written, flushed to the disk and renamed into place, so that whoever
// reads the file (this program after a crash too) finds one whole version.
void StateFolder::write(const std::string& name, const std::string& text) const {
    const std::string path = pathOf(name);
    const std::string temporary = path + ".new";
    {
        const FileDescriptor file(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (file.get() < 0) {
            throw Unusable(failure(temporary, "cannot write", errno));
        }
        if (!writeAll(file.get(), text) || ::fsync(file.get()) != 0) {
            const int error = errno;
            ::unlink(temporary.c_str());
            throw Unusable(failure(temporary, "cannot write", error));
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw Unusable(failure(path, "cannot replace", error));
    }
}

std::string StateFolder::refuse(const std::string& name, const std::string& why,
                                const std::string& instead) const {
    std::string aside;
    try {
        aside = "moved aside to " + setAside(name);
    } catch (const Unusable& unusable) {
        aside = "left where it is (" + std::string(unusable.what()) + ")";
    }
    return pathOf(name) + ": refused, " + why + "; " + aside + "; " + instead;
}

std::string StateFolder::setAside(const std::string& name) const {
    const std::string path = pathOf(name);
    std::string aside = path + ".bad";
    for (int number = 1; ::access(aside.c_str(), F_OK) == 0; ++number) {
        aside = path + ".bad." + std::to_string(number);
    }
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        throw Unusable(failure(path, "cannot move aside", errno));
    }
    return aside;
}
