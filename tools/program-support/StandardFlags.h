#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

// The flags that every program takes besides its own: -h or --help prints
// the program's usage, --version prints "<program> <version>" with the
// rvc_core library's version. Either one counts wherever it stands on the
// command line and answers before the rest of it is checked, so a command
// line that holds one never fails as a usage error. Nothing here throws
// except what writing to a stream throws.
class StandardFlags {
public:
    enum class Request { none, help, version };

    StandardFlags() = delete;

    // The first of -h, --help and --version in `arguments` (the command line
    // without the program's name), or none.
    static Request requested(const std::vector<std::string>& arguments);

    // When `arguments` hold one of the flags: writes `usage` or the version
    // line to `out` and returns true; returns false and writes nothing
    // otherwise. A program's main calls it first:
    //     if (StandardFlags::answer("rvc-sim", arguments, usage, std::cout)) return 0;
    static bool answer(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& usage, std::ostream& out);

    // "<program> <version>", the line --version prints.
    static std::string versionLine(const std::string& program);

    // The two lines of a usage text that describe these flags, their
    // descriptions starting at `column`.
    static std::string usageLines(std::size_t column = 18);
};
