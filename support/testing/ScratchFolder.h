// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// A scratch folder under the system's temporary folder, removed with all it
// holds when the object goes. The constructor, write() and shareFiles()
// throw std::runtime_error when the file system refuses.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ScratchFolder(ScratchFolder&&) = delete;
    ScratchFolder& operator=(ScratchFolder&&) = delete;

    const std::string& path() const { return folder; }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    void write(const std::string& name, const std::string& text) const;
    // The file's text; "" when it is missing.
    std::string read(const std::string& name) const;
    // Makes every file readable by all: a server started as root reads its
    // files as the user it drops to.
    void shareFiles() const;

private:
    std::string folder;
};
