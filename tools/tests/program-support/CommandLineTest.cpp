#include "CommandLine.h"

#include "UsageError.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

using Hosts = CommandLine::Hosts;

// Port 0 can mark a refusal because the reader accepts only 1 to 65535, so no good address is lost
// to the marker.
struct HostPortCase {
    const char* name;
    std::string text;
    Hosts hosts;
    std::string host;       // what the reader hands on
    int port = 0;           // 0: refused, with `error`
    std::string error = {}; // the start of the UsageError's message
};

// GoogleTest uses this to show a row by its name in its messages.
std::ostream& operator<<(std::ostream& out, const HostPortCase& c) {
    return out << c.name;
}

class HostPortReader : public ::testing::TestWithParam<HostPortCase> {};

TEST_P(HostPortReader, ResolvesOrNamesTheFault) {
    const HostPortCase& c = GetParam();
    if (c.port == 0) {
        try {
            // Reading an address here is itself the failure, and the message then shows what was
            // made of the text.
            const auto address = CommandLine::parseHostPort("--to", c.text, "HOST:PORT", c.hosts);
            FAIL() << "read as " << address.host << ':' << address.port;
        } catch (const UsageError& error) {
            // Only the start is compared. Some rows end at an opening bracket, since the
            // resolver's own words that follow differ between systems.
            EXPECT_EQ(std::string(error.what()).substr(0, c.error.size()), c.error);
        }
        // Without this return a refused text would be read again below, outside the try.
        return;
    }
    const auto address = CommandLine::parseHostPort("--to", c.text, "HOST:PORT", c.hosts);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
}

// "no..such" has an empty label: the resolver refuses it without asking any
// name server, so the test sends nothing beyond the machine.
const HostPortCase hostPorts[] = {
    {"Ipv4", "127.0.0.1:40123", Hosts::ipv4, "127.0.0.1", 40123},
    {"NameToIpv4", "localhost:40123", Hosts::ipv4, "127.0.0.1", 40123},
    {"BracketedIpv4", "[127.0.0.1]:1", Hosts::ipv4, "127.0.0.1", 1},
    {"HighestPort", "localhost:65535", Hosts::ipv4, "127.0.0.1", 65535},
    {"NameKeptForAny", "localhost:1883", Hosts::any, "localhost", 1883},
    {"Ipv6ForAny", "[::1]:1883", Hosts::any, "::1", 1883},
    {"UnbracketedIpv6ForAny", "::1:1883", Hosts::any, "::1", 1883},
    {"Ipv6NotForIpv4", "[::1]:40123", Hosts::ipv4, "", 0,
     "option '--to': the host '::1' does not resolve to an IPv4 address ("},
    {"UnknownName", "no..such:1883", Hosts::any, "", 0,
     "option '--to': the host 'no..such' does not resolve ("},
    {"UnknownNameForIpv4", "no..such:40123", Hosts::ipv4, "", 0,
     "option '--to': the host 'no..such' does not resolve to an IPv4 address ("},
    {"NoPort", "localhost", Hosts::any, "", 0, "option '--to' wants HOST:PORT, not 'localhost'"},
    {"NoHost", ":1883", Hosts::any, "", 0, "option '--to' wants HOST:PORT, not ':1883'"},
    {"EmptyBrackets", "[]:1883", Hosts::any, "", 0, "option '--to' wants HOST:PORT, not '[]:1883'"},
    {"UnclosedBracket", "[::1:1883", Hosts::any, "", 0, "option '--to' wants HOST:PORT"},
    {"PortZero", "localhost:0", Hosts::any, "", 0,
     "option '--to' wants a whole number from 1 to 65535, not '0'"},
    {"PortBeyondTheHighest", "localhost:65536", Hosts::any, "", 0,
     "option '--to' wants a whole number from 1 to 65535, not '65536'"},
};

// The row's name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, HostPortReader, ::testing::ValuesIn(hostPorts),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
