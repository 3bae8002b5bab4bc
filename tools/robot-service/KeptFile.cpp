// SPDX-License-Identifier: MIT
#include "KeptFile.h"

#include <utility>

namespace rvc_core::detail {

KeptFile::KeptFile(std::shared_ptr<StateFolder> folder, std::string name, std::size_t maxBytes,
                   std::ostream& notices)
    : folder(std::move(folder)), name(std::move(name)), maxBytes(maxBytes), notices(notices) {}

std::optional<std::string> KeptFile::read(const std::string& instead) {
    if (!folder) {
        return std::nullopt;
    }
    try {
        known = folder->read(name, maxBytes);
        return known;
    } catch (const StateFolder::Unusable& unusable) {
        tell(std::string(unusable.what()) + "; " + instead);
        return std::nullopt;
    }
}

void KeptFile::refuse(const std::string& why, const std::string& instead) {
    known.reset();
    tell(folder->refuse(name, why, instead));
}

void KeptFile::write(const std::string& text, const std::string& lost) {
    if (!folder || !writable) {
        return;
    }
    try {
        setAsideIfChanged();
        folder->write(name, text);
        known = text;
    } catch (const StateFolder::Unusable& unusable) {
        writable = false;
        tell(std::string(unusable.what()) + "; " + lost);
    }
}

// Throws StateFolder::Unusable when the file there cannot be read or moved aside.
void KeptFile::setAsideIfChanged() {
    const std::optional<std::string> there = folder->read(name, maxBytes);
    if (there && there != known) {
        tell(folder->path() + "/" + name + ": changed while this program kept it; moved aside to " +
             folder->setAside(name) + "; replaced by this program's");
    }
}

void KeptFile::tell(const std::string& line) {
    notices << line << '\n' << std::flush;
}

} // namespace rvc_core::detail
