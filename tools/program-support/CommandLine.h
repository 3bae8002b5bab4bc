#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// The flags of a command line: "--name", or "--name VALUE" and "--name=VALUE"
// for a flag that takes a value. Every program's --help (also -h) is known
// without being listed (--version is StandardFlags' alone). Throws
// UsageError for an unknown flag, a flag given twice, a missing or
// unexpected value, or any other argument.
class CommandLine {
public:
    struct Flag {
        std::string name; // with its leading "--"
        bool takesValue = false;
    };

    struct HostPort {
        std::string host;
        int port = 0;
    };

    // The addresses a HOST:PORT's reader may hand on: one that SimulatorClient
    // takes (numeric IPv4), or any host that resolves (libmosquitto resolves
    // it again and tries each address).
    enum class Hosts { ipv4, any };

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
    // `text` as HOST:PORT or [HOST]:PORT, the port from 1 to 65535 and the
    // host a name or a numeric IPv4 or IPv6 address, looked up with
    // getaddrinfo (this blocks while the system's resolver answers). For
    // Hosts::ipv4 the host becomes its first IPv4 address, in numeric form;
    // for Hosts::any it is kept as given. Throws UsageError "option 'NAME'
    // wants WANTED, not 'TEXT'" for a missing host or port, one naming the
    // host and the resolver's reason for a host that does not resolve, and
    // parseInteger's for a bad port.
    static HostPort parseHostPort(const std::string& name, const std::string& text,
                                  const std::string& wanted, Hosts hosts = Hosts::any);

private:
    std::map<std::string, std::string> given;
};
