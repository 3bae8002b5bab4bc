// SPDX-License-Identifier: MIT
#include "ScratchFolder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
    std::string pattern = "/tmp/rvc-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp()");
    }
    folder = pattern;
    // Servers that drop their root rights still find their files.
    if (::chmod(folder.c_str(), 0755) != 0) {
        const int error = errno;
        static_cast<void>(::rmdir(folder.c_str()));
        throw std::system_error(error, std::generic_category(), "chmod() of " + folder);
    }
}

ScratchFolder::~ScratchFolder() {
    // A folder left behind in /tmp is all that a failure here costs.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void ScratchFolder::write(const std::string& name, const std::string& text) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + file(name));
    }
}

std::string ScratchFolder::read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void ScratchFolder::shareFiles() const {
    constexpr auto readableByAll = fs::perms::owner_read | fs::perms::owner_write |
                                   fs::perms::group_read | fs::perms::others_read;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            fs::permissions(entry.path(), readableByAll);
        }
    }
}
