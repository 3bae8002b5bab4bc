// SPDX-License-Identifier: MIT
#pragma once

#include "FileDescriptor.h"

#include <optional>
#include <stdexcept>
#include <string>

// One robot's folder of the files a program keeps between runs (its map,
// its rooms), held by one program at a time: the folder is made when
// missing and locked (flock on a file "lock" in it) for as long as this
// object lives, so a second program that opens the same robot's folder is
// refused. Files are written whole to a temporary file in the folder and
// renamed over the old one, so a crash leaves either the old file or the
// new, never half of one; a file its reader refuses is moved aside, never
// deleted. Thread-safe: every operation is a few system calls on its own
// files; none waits for another program (the lock is tried, not awaited).
class StateFolder {
public:
    // A folder that cannot be made, locked or written (one line, naming it).
    class Unusable : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    // Another program holds the folder's lock (one line, naming it).
    class Busy : public Unusable {
    public:
        using Unusable::Unusable;
    };

    // Opens (making it and its parents where missing) and locks
    // `root`/`robotId`. Throws Busy or Unusable.
    StateFolder(const std::string& root, const std::string& robotId);
    virtual ~StateFolder() = default;
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;
    StateFolder(StateFolder&&) = delete;
    StateFolder& operator=(StateFolder&&) = delete;

    // Where programs keep state when not told, from the values of
    // XDG_STATE_HOME and HOME (null when unset; a program reads them before
    // it starts threads): XDG_STATE_HOME/rvc-core, else
    // HOME/.local/state/rvc-core (an XDG_STATE_HOME that is not an absolute
    // path is ignored, as the XDG rules say); nothing without either.
    static std::optional<std::string> defaultRoot(const char* stateHome, const char* home);
    // `given` when it is not empty, else the default root from this
    // process's environment (empty without HOME): for a program's main()
    // before it starts a thread, since it reads the environment.
    static std::string rootOr(const std::string& given);

    const std::string& path() const { return folder; }
    // The file's text; nothing when there is no such file. Throws Unusable
    // when it is there but cannot be read, or is larger than `maxBytes`.
    std::optional<std::string> read(const std::string& name, std::size_t maxBytes) const;
    // Replaces the file with `text`, whole. Throws Unusable.
    void write(const std::string& name, const std::string& text) const;
    // Moves the file aside to `name`.bad (.bad.1, .bad.2, ... when taken);
    // the new path. Throws Unusable when it cannot.
    std::string setAside(const std::string& name) const;
    // The one line that tells a file refused for `why`, having moved it
    // aside (or, when that failed, said why it is left where it is), and
    // what the program does instead (`instead`). Never throws Unusable.
    std::string refuse(const std::string& name, const std::string& why,
                       const std::string& instead) const;

private:
    std::string pathOf(const std::string& name) const { return folder + "/" + name; }

    std::string folder;
    FileDescriptor lock;
};
