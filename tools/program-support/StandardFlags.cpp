#include "StandardFlags.h"

#include "rvc_core_version.h"

StandardFlags::Request StandardFlags::requested(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "-h" || argument == "--help") {
            return Request::help;
        }
        if (argument == "--version") {
            return Request::version;
        }
    }
    return Request::none;
}

bool StandardFlags::answer(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& usage, std::ostream& out) {
    switch (requested(arguments)) {
    case Request::help:
        out << usage;
        return true;
    case Request::version:
        out << versionLine(program) << '\n';
        return true;
    case Request::none:
        break;
    }
    return false;
}

std::string StandardFlags::versionLine(const std::string& program) {
    return program + ' ' + RVC_CORE_VERSION_STRING;
}

std::string StandardFlags::usageLines(std::size_t column) {
    const auto line = [column](const std::string& flags, const std::string& what) {
        const std::string start = "  " + flags;
        const std::size_t gap = start.size() < column ? column - start.size() : 1;
        return start + std::string(gap, ' ') + what + '\n';
    };
    return line("-h, --help", "show this text and exit") +
           line("--version", "show the version (the rvc_core library's) and exit");
}
