// SPDX-License-Identifier: MIT
#pragma once

#include "CoverageRun.h"
#include "OwnMap.h"
#include "Room.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

// Jobs of one room each: after a map run of a room ended at home, each room
// the robot found in the map it kept is cleaned on its own by a run from that
// map, as a person who picks one room sets it going. Each is measured against
// what it must do at least, the room's cells and the shortest way from the
// dock to the room and back. Not thread-safe; run() blocks as its runs do
// (each as CoverageRun::run, which it throws from).
class RoomJobs {
public:
    struct Job {
        int room = 0;               // the found room's id
        std::size_t cells = 0;      // its cells
        std::size_t way = 0;        // the fewest moves from the dock to one of them
        std::size_t iterations = 0; // the run's, its last included
        bool whole = false;         // every cell of the room cleaned, on the robot's map
        bool endedAtStart = false;  // it ended by itself on its start cell

        // cells + the way there and back
        std::size_t least() const { return cells + 2 * way; }
        double ratio() const;
    };

    // The jobs of every room of `kept` (a map strategy's map of `room` at its
    // start cell), each run with `settings` but for its kept map and job.
    // `map` names the room in the report.
    static RoomJobs run(const std::string& map, const Room& room, const OwnMap& kept,
                        const CoverageRun::Settings& settings);

    explicit RoomJobs(std::string map, std::vector<Job> jobs)
        : map(std::move(map)), jobs(std::move(jobs)) {}

    void printTable(std::ostream& out) const;
    // The goal's line, met or missed: every job whole, ended at its start,
    // within 1.3 times the least. True when met.
    bool judge(std::ostream& out) const;
    const std::vector<Job>& all() const { return jobs; }

private:
    std::string map;
    std::vector<Job> jobs;
};
