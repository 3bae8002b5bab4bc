// SPDX-License-Identifier: MIT
#pragma once

#include "CoverageReport.h"

#include <ostream>
#include <string>
#include <vector>

// The map strategy's routes beside what the best route needs (RouteBound):
// a table over each shape of generated room, and the aims for its routes,
// each line measured and marked met or missed but not judged (the exit
// status stays the judged goals'). Holds the entries it is given by
// reference; not thread-safe.
class RouteReport {
public:
    explicit RouteReport(const std::vector<CoverageReport::Entry>& entries) : entries(entries) {}

    void printShapes(std::ostream& out) const;
    void reportAims(std::ostream& out) const;
    // One aim's line: measured, met or missed, and not judged.
    static void aim(std::ostream& out, bool met, const std::string& what,
                    const std::string& measured);

private:
    const std::vector<CoverageReport::Entry>& entries;
};
