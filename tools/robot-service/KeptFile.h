// SPDX-License-Identifier: MIT
#pragma once

#include "StateFolder.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace rvc_core::detail {

// One file of a robot's state folder, as the one that keeps it reads and
// writes it: a file it cannot take is refused in one line on `notices`,
// naming it and why, and moved aside; a folder it cannot write to is told
// once there and nothing more is written. A file that changed under the
// program (since this object last read or wrote it: a person's edit, a
// program that ignored the folder's lock) is moved aside as well before it
// is replaced, so that nothing of it is lost. Without a folder it reads
// nothing and writes nothing. Not thread-safe: its owner serialises the calls.
class KeptFile {
public:
    KeptFile(std::shared_ptr<StateFolder> folder, std::string name, std::size_t maxBytes,
             std::ostream& notices);
    virtual ~KeptFile() = default;
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;
    KeptFile(KeptFile&&) = delete;
    KeptFile& operator=(KeptFile&&) = delete;

    // The file's text; nothing when there is none or it cannot be read (that
    // told, with `instead`: what the program does without it).
    std::optional<std::string> read(const std::string& instead);
    // Refuses the text read for `why`: moved aside and told, with `instead`.
    void refuse(const std::string& why, const std::string& instead);
    // Replaces the file with `text`, whole; `lost` says what is no longer
    // kept when the folder cannot be written.
    void write(const std::string& text, const std::string& lost);

private:
    void setAsideIfChanged();
    void tell(const std::string& line);

    const std::shared_ptr<StateFolder> folder;
    const std::string name;
    const std::size_t maxBytes;
    std::ostream& notices;
    std::optional<std::string> known; // the text last read or written
    bool writable = true;
};

} // namespace rvc_core::detail
