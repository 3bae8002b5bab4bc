// SPDX-License-Identifier: MIT
#pragma once

#include "KeptMap.h"
#include "RobotDrive.h"
#include "RobotService.h"
#include "RobotThreads.h"
#include "Room.h"
#include "SimulatedBattery.h"

#include <chrono>
#include <cstddef>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TerminationSignals;

// The robots of one program, the threads they share and their end. Each
// front end (rvc-mqtt's bridge, rvc-web's server, rvc-demo's run) is handed
// the fleet, serves the robots in it and leaves their end to it: finish()
// powers them all off and waits for them within one time-out, and the
// destructor lets the robots go, then the threads they shared.
//
// Adding robots and finish() are for the thread that owns the fleet; the
// robots themselves may be used from any thread (see RobotService) until the
// fleet goes. Robots keep the order in which they were added.
class RobotFleet {
public:
    // Where a program's robots clean: one robot for each id, each in its own
    // copy of the room of `mapFile` (the built-in room when it is empty) on a
    // battery of its own (`battery`, else the map's, else the default one;
    // see BatteryFlag), or, with a simulator, one robot, the first id's, that
    // drives it.
    //
    // With a `stateRoot`, each robot keeps its own map, rooms and history of
    // jobs in a folder of its own there (root/id, see StateFolder, KeptMap and
    // JobHistory): it starts from the map kept, and finish() keeps the map it
    // ends with. A folder another
    // program holds ends the plan (StateFolder::Busy); a folder that cannot
    // be used is told once on `notices` and the robot runs on keeping nothing.
    struct Plan {
        std::vector<std::string> ids;
        std::string mapFile;
        std::optional<SimulatedBattery> battery; // empty: the map's, else the default
        std::optional<RobotService::ExternalSimulator> simulator;
        RobotDrive drive;
        std::string stateRoot; // empty: nothing kept
        std::ostream* notices = &std::cerr;
    };

    // What finish() gives the robots, in all, to come to rest: an iteration,
    // its sleep and a back-off, also when a simulator has gone and each
    // request waits out its 2 s.
    static constexpr std::chrono::seconds finishTimeout{20};

    // No robots yet. Throws std::system_error when the platform refuses the
    // shared threads.
    RobotFleet();
    // The robots of the plan, the map read watching for termination signals.
    // Throws what loadMap() and RobotService's constructors throw, and
    // StateFolder::Busy.
    RobotFleet(const Plan& plan, TerminationSignals& signals);
    // Powers every robot still running off, so that their loops come to rest
    // side by side, and lets them go, each as RobotService's destructor does.
    virtual ~RobotFleet();
    RobotFleet(const RobotFleet&) = delete;
    RobotFleet& operator=(const RobotFleet&) = delete;
    RobotFleet(RobotFleet&&) = delete;
    RobotFleet& operator=(RobotFleet&&) = delete;

    // A robot in `room`, simulated in this process on `battery` (one that
    // never runs down unless given); throws as RobotService's constructor does.
    RobotService& simulate(std::string id, Room room, RobotDrive drive = {},
                           SimulatedBattery battery = SimulatedBattery(std::nullopt));
    // A robot that drives an external simulator; throws as RobotService's
    // constructor does.
    RobotService& connect(std::string id, RobotService::ExternalSimulator simulator,
                          RobotDrive drive = {});

    std::size_t size() const;
    // Throws std::out_of_range for an index beyond the last robot.
    RobotService& robot(std::size_t index) const;

    // Powers every robot off, their loops coming to rest side by side, and
    // waits until the last has, within finishTimeout of the call; then keeps
    // each robot's own map where the plan said. False when
    // a loop did not come to rest in time: it may still write to std::cout
    // and use its simulator, so the program should end at once (see
    // exitWhileLoopRuns). Commands after it do nothing.
    bool finish();
    // Queues a power-off for every robot and returns at once, so that their
    // loops come to rest side by side; finish() begins with it.
    void powerOffAll() noexcept;

    // Keeps each robot's own map now where the plan said (a host that
    // finishes its robots one by one calls it at the end); blocks for the
    // writes.
    void keepMaps();
    // The map and rooms kept for the robot at `index`; nullptr when nothing
    // is kept for it.
    KeptMap* keptMap(std::size_t index) const;
    // The state folder of the robot at `index`, for a front end's own files
    // about it (the name a person gave it); nullptr when nothing is kept.
    std::shared_ptr<StateFolder> stateFolder(std::size_t index) const;

private:
    void keepStateOf(const Plan& plan);

    const std::shared_ptr<RobotThreads> threads;
    std::vector<std::unique_ptr<RobotService>> robots;
    std::vector<std::shared_ptr<KeptMap>> kept;        // each robot's, while it has one
    std::vector<std::shared_ptr<StateFolder>> folders; // likewise
};
