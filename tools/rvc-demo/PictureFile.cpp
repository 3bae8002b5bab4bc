#include "PictureFile.h"

#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ".NAME.PID.tmp" beside NAME: hidden from a listing, and one per process.
std::string temporaryBeside(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameAt) + "." + path.substr(nameAt) + "." + std::to_string(::getpid()) +
           ".tmp";
}

bool namesSomethingElse(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

// A new file of our own: one left over by an earlier process of the same
// number goes first, and a link in its place is not followed.
int createTemporary(const std::string& temporary) {
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    constexpr mode_t mode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
    int descriptor = ::open(temporary.c_str(), flags, mode);
    if (descriptor < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0) {
        descriptor = ::open(temporary.c_str(), flags, mode);
    }
    return descriptor;
}

// Without waiting for a reader: a FIFO that nobody reads fails at once
// instead of holding the demo where no signal reaches it.
int openInPlace(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return -1;
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        static_cast<void>(::close(descriptor));
        return -1;
    }
    return descriptor;
}

bool writeAll(int descriptor, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

PictureFile::PictureFile(std::string path)
    : path(std::move(path)), temporary(temporaryBeside(this->path)) {
    if (namesSomethingElse(this->path)) {
        device = std::make_unique<FileDescriptor>(openInPlace(this->path));
        if (device->get() < 0) {
            fail();
        }
        return;
    }
    const FileDescriptor probe(createTemporary(temporary));
    if (probe.get() < 0) {
        fail();
    }
    static_cast<void>(::unlink(temporary.c_str()));
}

PictureFile::~PictureFile() = default;

void PictureFile::write(const std::string& document) {
    if (device) {
        if (!writeAll(device->get(), document)) {
            fail();
        }
        return;
    }
    replace(document);
}

void PictureFile::replace(const std::string& document) const {
    const int descriptor = createTemporary(temporary);
    if (descriptor < 0) {
        fail();
    }
    const bool written = writeAll(descriptor, document);
    // close() reports what a full disk kept back on some file systems.
    const bool closed = ::close(descriptor) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        static_cast<void>(::unlink(temporary.c_str()));
        fail();
    }
}

void PictureFile::fail() const {
    throw std::runtime_error("cannot write the picture to '" + path + "'");
}
