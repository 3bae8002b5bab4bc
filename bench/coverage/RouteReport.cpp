// SPDX-License-Identifier: MIT
#include "RouteReport.h"

#include "ReportTable.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

namespace {

using coverage_report::fixed;
using Entry = CoverageReport::Entry;

// The aims for the map strategy's routes.
constexpr double withinOfTheBest = 1.10;
// Compared with the unrounded mean: 1.0804 is a miss although the line prints it as 1.080.
constexpr double meanPerCellAim = 1.08;

// Iterations up to the moment the whole reachable floor is clean, not those of the whole run, so
// the way home afterwards does not count. Empty when the run never got that far.
std::optional<double> perCellOf(const Entry& entry) {
    const auto until = entry.result.trace.iterationsUntil(1.0);
    if (!until) {
        return std::nullopt;
    }
    return static_cast<double>(*until) / static_cast<double>(entry.result.trace.reachable());
}

bool isGeneratedMap(const Entry& entry) {
    return !entry.shipped && entry.strategy == StrategyChoice::Strategy::map;
}

// The map strategy over a set of rooms, beside their bounds.
struct Routes {
    // Counts every room added, cleaned whole or not, and is the divisor for boundSum.
    std::size_t rooms = 0;
    // Rooms whose floor was cleaned completely, the divisor for perCellSum. The two means of a row
    // can thus cover different numbers of rooms.
    std::size_t whole = 0;
    double perCellSum = 0.0;
    double mostPerCell = 0.0;
    double boundSum = 0.0;
    // Only rooms cleaned whole are compared with their bound, as the others have no figure to
    // compare.
    std::size_t aboveBound = 0;
    // Tree rooms that were also cleaned whole, so it can be lower than the number of tree rooms
    // added.
    std::size_t trees = 0;
    double toBestSum = 0.0; // over the trees
    double mostToBest = 0.0;

    // Takes in one run. The order matters: the room and its bound are counted before the early
    // return, and everything that needs a per-cell figure comes after it. A corridor of 5 cells
    // started at one end and cleaned in 6 iterations adds 1.2 per cell against a best of 1.0, so
    // 1.2 to toBestSum.
    void add(const Entry& entry) {
        ++rooms;
        boundSum += entry.bound.boundPerCell();
        const auto perCell = perCellOf(entry);
        if (!perCell) {
            return;
        }
        ++whole;
        perCellSum += *perCell;
        mostPerCell = std::max(mostPerCell, *perCell);
        // A room whose bound was not measured (no cells) is above nothing.
        const bool above = entry.bound.cells > 0 && *perCell > entry.bound.boundPerCell();
        aboveBound += above ? 1U : 0U;
        if (const auto best = entry.bound.bestPerCell()) {
            ++trees;
            toBestSum += *perCell / *best;
            mostToBest = std::max(mostToBest, *perCell / *best);
        }
    }

    // The caller pairs each sum with its own count: whole for perCellSum, rooms for boundSum,
    // trees for toBestSum.
    double mean(double sum, std::size_t count) const {
        return count == 0 ? 0.0 : sum / static_cast<double>(count);
    }
};

// An empty shape selects the generated rooms of every shape, which gives the "all" row and the
// aims.
Routes routesOf(const std::vector<Entry>& entries, const std::string& shape) {
    Routes routes;
    for (const Entry& entry : entries) {
        if (isGeneratedMap(entry) && (shape.empty() || entry.shape == shape)) {
            routes.add(entry);
        }
    }
    return routes;
}

// The map strategy over the generated rooms whose floor is a tree.
Routes routesOfTrees(const std::vector<Entry>& entries) {
    Routes routes;
    for (const Entry& entry : entries) {
        if (isGeneratedMap(entry) && entry.bound.best) {
            routes.add(entry);
        }
    }
    return routes;
}

// Each shape once, in the order the entries first show it, which is also the order of the table's
// rows.
std::vector<std::string> shapesOf(const std::vector<Entry>& entries) {
    std::vector<std::string> shapes;
    for (const Entry& entry : entries) {
        if (isGeneratedMap(entry) &&
            std::find(shapes.begin(), shapes.end(), entry.shape) == shapes.end()) {
            shapes.push_back(entry.shape);
        }
    }
    return shapes;
}

// The nine values must stay in step with the widths and headings in printShapes(). Without a tree
// cleaned whole the last three are dashes, since a zero there would read as a measured ratio.
std::vector<std::string> shapeRow(const std::string& shape, const Routes& routes) {
    const bool trees = routes.trees > 0;
    return {shape,
            std::to_string(routes.rooms),
            fixed(routes.mean(routes.perCellSum, routes.whole), 2),
            fixed(routes.mostPerCell, 2),
            fixed(routes.mean(routes.boundSum, routes.rooms), 2),
            std::to_string(routes.aboveBound),
            trees ? std::to_string(routes.trees) : "-",
            trees ? fixed(routes.mean(routes.toBestSum, routes.trees), 3) : "-",
            trees ? fixed(routes.mostToBest, 3) : "-"};
}

} // namespace

void RouteReport::printShapes(std::ostream& out) const {
    const coverage_report::Table table({10, 5, 7, 7, 7, 7, 5, 7, 7});
    out << "\nThe map strategy over each shape of generated room: mean and highest\n"
           "iterations per reachable cell, the mean spanning-tree bound (n + m) / n\n"
           "(n reachable cells, m of them next to a wall or furniture) and the rooms\n"
           "above their bound; on rooms whose floor is a tree, the mean and highest\n"
           "ratio to the best route, 2(n - 1) - e + 1 iterations (e the farthest\n"
           "cell's distance from the start)\n\n";
    table.row(out, {"shape", "rooms", "it/cell", "highest", "bound", "above", "trees", "to best",
                    "highest"});
    for (const std::string& shape : shapesOf(entries)) {
        table.row(out, shapeRow(shape, routesOf(entries, shape)));
    }
    table.row(out, shapeRow("all", routesOf(entries, "")));
}

void RouteReport::reportAims(std::ostream& out) const {
    const Routes all = routesOf(entries, "");
    // The highest ratio decides, so one poor route misses the aim. Without any tree measured the
    // aim is missed rather than met by a ratio of 0.
    aim(out, all.trees > 0 && all.mostToBest <= withinOfTheBest,
        "map: within 1.1 x the best route, generated rooms whose floor is a tree",
        "highest " + fixed(all.mostToBest, 3) + " x over " + std::to_string(all.trees));
    // A tree's best route alone takes nearly two iterations a cell: the mean
    // over the other rooms says how far the rest is from the aim.
    const Routes trees = routesOfTrees(entries);
    // The trees are a subset of the same entries, so plain subtraction leaves the other rooms and
    // the count cannot wrap. With 40 whole rooms summing to 47, 10 of them trees summing to 16,
    // the others average 31 / 30 = 1.033 while the overall mean is 1.175.
    const double othersPerCellSum = all.perCellSum - trees.perCellSum;
    const std::size_t others = all.whole - trees.whole;
    aim(out, all.mean(all.perCellSum, all.whole) <= meanPerCellAim,
        "map: at most 1.08 iterations per reachable cell on average, generated rooms",
        fixed(all.mean(all.perCellSum, all.whole), 3) + "; " +
            fixed(all.mean(othersPerCellSum, others), 3) + " over the " + std::to_string(others) +
            " that are not trees");
}

// Goes through the entries again on each call, as nothing is cached.
std::size_t RouteReport::roomsAboveBound() const {
    return routesOf(entries, "").aboveBound;
}

std::size_t RouteReport::generatedRooms() const {
    return routesOf(entries, "").rooms;
}

// Returns nothing, so a missed aim shows only in the text and cannot change a verdict.
void RouteReport::aim(std::ostream& out, bool met, const std::string& what,
                      const std::string& measured) {
    out << (met ? "met     " : "missed  ") << what << " (" << measured << "; not judged)\n";
}
