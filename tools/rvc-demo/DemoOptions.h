#pragma once

#include "CommandLine.h"
#include "StrategyChoice.h"

#include <optional>
#include <string>
#include <vector>

// The command line of rvc-demo.
struct DemoOptions {
    using Address = CommandLine::HostPort;

    int seconds = 20;
    std::string mapFile;              // empty: the built-in room
    std::optional<Address> simulator; // empty: a simulator inside the demo
    std::string svgFile;              // empty: no picture
    std::string stateFolder;          // empty: the robot's map is not kept
    std::vector<int> rooms;           // the job's rooms, in order; empty: the whole floor
    StrategyChoice::Strategy strategy = StrategyChoice::Strategy::wall;
    bool simulatedTime = false; // the seconds pass on the robot's simulated clock
    bool help = false;          // -h or --help: show usage() and nothing else

    // Throws UsageError for a command line the demo cannot run with, unless
    // it asks for help (then nothing else is read). --version is for
    // StandardFlags::answer(), which main() asks first:
    //     StandardFlags::answer("rvc-demo", arguments, DemoOptions::usage(), std::cout)
    static DemoOptions parse(const std::vector<std::string>& arguments);
    static const std::string& usage();
};
