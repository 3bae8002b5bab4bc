#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// The flags of a command line: "--name", or "--name VALUE" and "--name=VALUE"
// for a flag that takes a value. Every program's --help (also -h) and
// --version are known without being listed. Throws UsageError for an unknown
// flag, a flag given twice, a missing or unexpected value, or any other
// argument.
class CommandLine final {
public:
    struct Flag {
        std::string name; // with its leading "--"
        bool takesValue = false;
    };

    struct HostPort {
        std::string host;
        int port = 0;
    };

    CommandLine(const std::vector<Flag>& known, const std::vector<std::string>& arguments);

    bool has(const std::string& name) const;
    std::optional<std::string> value(const std::string& name) const;
    // The flag's value as a file name; throws UsageError for an empty one.
    std::optional<std::string> path(const std::string& name) const;
    // The flag's value as a whole number within [minimum, maximum], or
    // `fallback` when the flag is absent. Throws UsageError otherwise.
    int integer(const std::string& name, int minimum, int maximum, int fallback) const;
    // `text` as a whole number within [minimum, maximum]; throws UsageError
    // naming the option `name` otherwise.
    static int parseInteger(const std::string& name, const std::string& text, int minimum,
                            int maximum);
    // `text` as HOST:PORT, the port from 1 to 65535 and a host that
    // `acceptsHost` (when given) takes. Throws UsageError "option 'NAME' wants
    // WANTED, not 'TEXT'" for a missing host or port, a refused host, and
    // parseInteger's for a bad port.
    static HostPort parseHostPort(const std::string& name, const std::string& text,
                                  const std::string& wanted,
                                  bool (*acceptsHost)(const std::string&) = nullptr);

private:
    std::map<std::string, std::string> given;
};
