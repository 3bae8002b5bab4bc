// SPDX-License-Identifier: MIT
#pragma once

#include "CoverageReport.h"

#include <ostream>
#include <string>
#include <vector>

// The map strategy's routes beside what the best route needs (RouteBound):
// a table over each shape of generated room, the one route goal judged
// (no room above its bound) and the aims for its routes, each line measured
// and marked met or missed but not judged. Holds the entries it is given by
// reference; not thread-safe.
class RouteReport {
public:
    explicit RouteReport(const std::vector<CoverageReport::Entry>& entries) : entries(entries) {}

    void printShapes(std::ostream& out) const;
    void reportAims(std::ostream& out) const;
    // The generated rooms whose map run went above their spanning-tree
    // bound, and the generated rooms there are: the judged goal's figures.
    std::size_t roomsAboveBound() const;
    std::size_t generatedRooms() const;
    // One aim's line: measured, met or missed, and not judged.
    static void aim(std::ostream& out, bool met, const std::string& what,
                    const std::string& measured);

private:
    const std::vector<CoverageReport::Entry>& entries;
};
