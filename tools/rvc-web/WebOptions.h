#pragma once

#include "CommandLine.h"
#include "SimulatedBattery.h"
#include "StrategyChoice.h"

#include <optional>
#include <string>
#include <vector>

// The command line of rvc-web. The listening host is resolved here, so that
// a name that does not resolve, or one beyond loopback without a token, is a
// usage error before anything starts.
struct WebOptions {
    using Address = CommandLine::HostPort;
    static constexpr int maxRobots = 16;

    std::string listenHost = "127.0.0.1";  // as given, for the address printed
    std::string bindAddress = "127.0.0.1"; // numeric, what the server binds
    bool loopback = true;
    int port = 8080;                       // 0: a free port
    std::string mapFile;                   // empty: the built-in room
    std::string stateFolder;               // empty: nothing kept (main() fills in the default)
    std::optional<Address> simulator;      // empty: a simulator inside the program
    int robots = 1;                        // each with a simulated room of its own
    std::string token;                     // empty: no token needed
    std::vector<std::string> allowedHosts; // host names beside the listening one
    std::string tokenFile;                 // where the token came from
    bool tokenFileShared = false;          // readable by others than its owner
    StrategyChoice::Strategy strategy = StrategyChoice::Strategy::wall;
    // Empty: the map's battery line, else the default.
    std::optional<SimulatedBattery> battery;

    // Throws UsageError for a command line rvc-web cannot run with, a token
    // file that cannot be read or holds no usable token, and a listening
    // host that does not resolve or is beyond loopback without a token.
    static WebOptions parse(const std::vector<std::string>& arguments);
    static const std::string& usage();

    // "rvc" for one robot, else rvc-1 to rvc-N.
    std::vector<std::string> robotIds() const;
};
