// SPDX-License-Identifier: MIT
#include "CoverageReport.h"

#include "ReportTable.h"
#include "RouteReport.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <iomanip>
#include <limits>
#include <map>
#include <sstream>

namespace {

using Strategy = StrategyChoice::Strategy;
using Entry = CoverageReport::Entry;
using coverage_report::fixed;
using coverage_report::goal;
using coverage_report::Table;

constexpr std::array<Strategy, 3> strategies{Strategy::wall, Strategy::bounce, Strategy::map};
constexpr std::array<int, 4> minutesShown{5, 15, 30, 60};
constexpr std::array<double, 4> sharesShown{0.90, 0.95, 0.99, 1.0};
constexpr int plotMinutes = 60;
constexpr int plotStep = 10; // seconds between two points of a curve
// The goals.
constexpr double mapMeanIterationsPerCell = 1.5;
constexpr double mapMostIterationsPerCell = 2.0;
constexpr double bounceShareIn60Minutes = 0.95;
constexpr double mapShareOnALossyLink = 0.99;
constexpr double keptMapMeanIterationsPerCell = 1.05;

std::string percent(double share) {
    return fixed(share * 100.0, 1);
}

std::string shareAtMinute(const CoverageTrace& trace, int minute) {
    return percent(trace.shareAt(std::chrono::minutes(minute)));
}

// Iterations per reachable cell until all of them were clean, if they were.
std::optional<double> iterationsPerCell(const CoverageTrace& trace) {
    const std::optional<std::size_t> until = trace.iterationsUntil(1.0);
    if (!until) {
        return std::nullopt;
    }
    return static_cast<double>(*until) / static_cast<double>(trace.reachable());
}

std::string ending(const CoverageRun::Result& result) {
    if (result.endedLost) {
        return "lost";
    }
    if (!result.endedByItself) {
        return "no";
    }
    return result.endedAtStart ? "at start" : "elsewhere";
}

std::vector<std::string> shippedRow(const Entry& entry) {
    const CoverageTrace& trace = entry.result.trace;
    std::vector<std::string> cells{entry.room, StrategyChoice::name(entry.strategy),
                                   std::to_string(trace.reachable())};
    for (const int minute : minutesShown) {
        cells.push_back(shareAtMinute(trace, minute));
    }
    for (const double share : sharesShown) {
        const auto until = trace.iterationsUntil(share);
        cells.push_back(until ? std::to_string(*until) : "-");
    }
    const auto perCell = iterationsPerCell(trace);
    cells.push_back(perCell ? fixed(*perCell, 2) : "-");
    cells.push_back(fixed(entry.bound.boundPerCell(), 2));
    const auto best = entry.bound.bestPerCell();
    cells.push_back(best ? fixed(*best, 2) : "-");
    cells.push_back(std::to_string(entry.result.backOffs));
    cells.push_back(ending(entry.result));
    return cells;
}

// What the generated rooms gave one strategy, taken together.
struct Summary {
    std::size_t rooms = 0;
    double shareSum = 0.0;
    double lowestShare = 1.0;
    std::size_t cleanRooms = 0;
    double perCellSum = 0.0;
    double mostPerCell = 0.0;
    std::size_t backOffs = 0;
    std::size_t endedAtStart = 0;

    void add(const CoverageRun::Result& result) {
        const double share = result.trace.shareAt(std::chrono::minutes(plotMinutes));
        ++rooms;
        shareSum += share;
        lowestShare = std::min(lowestShare, share);
        if (const auto perCell = iterationsPerCell(result.trace)) {
            ++cleanRooms;
            perCellSum += *perCell;
            mostPerCell = std::max(mostPerCell, *perCell);
        }
        backOffs += result.backOffs;
        endedAtStart += result.endedByItself && result.endedAtStart ? 1 : 0;
    }

    double meanPerCell() const {
        return cleanRooms == 0 ? std::numeric_limits<double>::infinity()
                               : perCellSum / static_cast<double>(cleanRooms);
    }
};

Summary summaryOf(const std::vector<Entry>& entries, Strategy strategy) {
    Summary summary;
    for (const Entry& entry : entries) {
        if (!entry.shipped && entry.strategy == strategy) {
            summary.add(entry.result);
        }
    }
    return summary;
}

// The second runs from the kept map, over the generated rooms.
Summary keptRunsOf(const std::vector<Entry>& entries) {
    Summary summary;
    for (const Entry& entry : entries) {
        if (!entry.shipped && entry.keptRun) {
            summary.add(*entry.keptRun);
        }
    }
    return summary;
}

std::vector<std::string> summaryRow(Strategy strategy, const Summary& summary) {
    const bool anyClean = summary.cleanRooms > 0;
    return {
        StrategyChoice::name(strategy),
        std::to_string(summary.rooms),
        percent(summary.rooms == 0 ? 0.0 : summary.shareSum / static_cast<double>(summary.rooms)),
        percent(summary.lowestShare),
        std::to_string(summary.cleanRooms),
        anyClean ? fixed(summary.meanPerCell(), 2) : "-",
        anyClean ? fixed(summary.mostPerCell, 2) : "-",
        std::to_string(summary.backOffs),
        std::to_string(summary.endedAtStart)};
}

std::vector<std::string> shippedRooms(const std::vector<Entry>& entries) {
    std::vector<std::string> rooms;
    for (const Entry& entry : entries) {
        if (entry.shipped && std::find(rooms.begin(), rooms.end(), entry.room) == rooms.end()) {
            rooms.push_back(entry.room);
        }
    }
    return rooms;
}

const Entry* find(const std::vector<Entry>& entries, const std::string& room, Strategy strategy) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) {
        return entry.shipped && entry.room == room && entry.strategy == strategy;
    });
    return found == entries.end() ? nullptr : &*found;
}

// The entries of `strategy` that fail `good`, named, the first few of them.
std::string failing(const std::vector<Entry>& entries, Strategy strategy,
                    const std::function<bool(const Entry&)>& good) {
    std::size_t count = 0;
    std::string named;
    for (const Entry& entry : entries) {
        if (entry.strategy == strategy && !good(entry)) {
            if (++count <= 3) {
                named += (named.empty() ? "" : "; ") + entry.room;
            }
        }
    }
    return count == 0 ? ""
                      : std::to_string(count) + " failing: " + named + (count > 3 ? "; ..." : "");
}

} // namespace

void CoverageReport::printTables(std::ostream& out) const {
    const Table shipped({14, 8, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 9, 9});
    out << "Shipped maps: share of the reachable floor cleaned after 5, 15, 30, 60 simulated\n"
           "minutes (%), iterations until 90, 95, 99, 100 %, iterations per reachable cell\n"
           "(until 100 %) beside the spanning-tree bound (n + m) / n and the best route\n"
           "(where the floor is a tree), moves backward, whether the run ended by itself\n\n";
    shipped.row(out, {"map", "strategy", "cells", "5min", "15min", "30min", "60min", "90%", "95%",
                      "99%", "100%", "it/cell", "bound", "best", "back-offs", "ended"});
    for (const Entry& entry : entries) {
        if (entry.shipped) {
            shipped.row(out, shippedRow(entry));
        }
    }
    const Table generated({8, 5, 7, 7, 6, 7, 7, 9, 8});
    out << "\nGenerated rooms: mean and lowest share cleaned after 60 simulated minutes (%),\n"
           "rooms cleaned whole, mean and highest iterations per reachable cell over\n"
           "those, moves backward, runs that ended by themselves at the start cell\n\n";
    generated.row(out, {"strategy", "rooms", "mean", "lowest", "whole", "it/cell", "highest",
                        "back-offs", "at start"});
    for (const Strategy strategy : strategies) {
        generated.row(out, summaryRow(strategy, summaryOf(entries, strategy)));
    }
    const Summary kept = keptRunsOf(entries);
    if (kept.rooms > 0) {
        std::vector<std::string> row = summaryRow(Strategy::map, kept);
        row.front() = "map kept";
        generated.row(out, row);
        out << "(map kept: a second run of each room, from the map the first one kept)\n";
    }
    RouteReport(entries).printShapes(out);
}

void CoverageReport::writeCurves(std::ostream& out) const {
    for (const std::string& room : shippedRooms(entries)) {
        out << "# " << room << ": minute";
        for (const Strategy strategy : strategies) {
            out << " " << StrategyChoice::name(strategy);
        }
        out << "\n";
        for (int second = 0; second <= plotMinutes * 60; second += plotStep) {
            out << fixed(second / 60.0, 2);
            for (const Strategy strategy : strategies) {
                const Entry* entry = find(entries, room, strategy);
                out << " "
                    << (entry != nullptr
                            ? percent(entry->result.trace.shareAt(std::chrono::seconds(second)))
                            : "NaN");
            }
            out << "\n";
        }
        out << "\n\n";
    }
}

void CoverageReport::writeRuns(std::ostream& out) const {
    out << "room\tstrategy\tcells\t5min\t15min\t30min\t60min\tuntil90\tuntil95\tuntil99\tuntil100"
           "\tit/cell\tbound\tbest\tback-offs\tended\n";
    for (const Entry& entry : entries) {
        const std::vector<std::string> cells = shippedRow(entry);
        for (std::size_t column = 0; column < cells.size(); ++column) {
            out << cells[column] << (column + 1 < cells.size() ? "\t" : "\n");
        }
    }
}

bool CoverageReport::judgeGoals(std::ostream& out) const {
    const auto whole = [](const Entry& entry) {
        return entry.result.trace.iterationsUntil(1.0).has_value();
    };
    const auto home = [](const Entry& entry) {
        return entry.result.endedByItself && entry.result.endedAtStart;
    };
    const auto bounceIn60 = [](const Entry& entry) {
        return !entry.shipped || entry.result.trace.shareAt(std::chrono::minutes(plotMinutes)) >=
                                     bounceShareIn60Minutes;
    };
    const auto mostPerCell = [](const Entry& entry) {
        const auto perCell = iterationsPerCell(entry.result.trace);
        return entry.shipped || (perCell && *perCell <= mapMostIterationsPerCell);
    };
    const Summary mapRooms = summaryOf(entries, Strategy::map);
    bool met = true;
    const std::string wholeFailing = failing(entries, Strategy::map, whole);
    met &= goal(out, wholeFailing.empty(), "map: 100 % of the reachable floor, every room",
                wholeFailing.empty() ? "all" : wholeFailing);
    met &= goal(out, mapRooms.rooms > 0 && mapRooms.meanPerCell() <= mapMeanIterationsPerCell,
                "map: at most 1.5 iterations per reachable cell on average, generated rooms",
                fixed(mapRooms.meanPerCell(), 2));
    const std::string mostFailing = failing(entries, Strategy::map, mostPerCell);
    met &= goal(out, mostFailing.empty(),
                "map: at most 2 iterations per reachable cell, any generated room",
                mostFailing.empty() ? "highest " + fixed(mapRooms.mostPerCell, 2) : mostFailing);
    // Measured where second runs were made (every map run on a sound link);
    // an aim the strategy does not reach yet, so not judged.
    const Summary kept = keptRunsOf(entries);
    if (kept.rooms > 0) {
        RouteReport::aim(out, kept.meanPerCell() <= keptMapMeanIterationsPerCell,
                         "map, a second run from the kept map: at most 1.05 iterations per "
                         "reachable cell on average, generated rooms",
                         fixed(kept.meanPerCell(), 2));
    }
    const std::string homeFailing = failing(entries, Strategy::map, home);
    met &= goal(out, homeFailing.empty(), "map: ends by itself at its start cell, every room",
                homeFailing.empty() ? "all" : homeFailing);
    const std::string bounceFailing = failing(entries, Strategy::bounce, bounceIn60);
    met &= goal(out, bounceFailing.empty(),
                "bounce: at least 95 % within 60 simulated minutes, every shipped map",
                bounceFailing.empty() ? "all" : bounceFailing);
    const RouteReport routes(entries);
    met &= goal(out, routes.roomsAboveBound() == 0,
                "map: at most the spanning-tree bound (n + m) / n, every generated room",
                std::to_string(routes.roomsAboveBound()) + " of " +
                    std::to_string(routes.generatedRooms()) + " above");
    routes.reportAims(out);
    return met;
}

bool CoverageReport::judgeLossGoals(std::ostream& out) const {
    const auto soundEnd = [](const Entry& entry) {
        const CoverageRun::Result& result = entry.result;
        return result.endedLost || (result.endedByItself && result.endedAtStart &&
                                    result.trace.finalShare() >= mapShareOnALossyLink);
    };
    const std::string unsound = failing(entries, Strategy::map, soundEnd);
    std::size_t runs = 0;
    std::size_t lost = 0;
    double lowest = 1.0;
    for (const Entry& entry : entries) {
        if (entry.strategy == Strategy::map) {
            ++runs;
            lost += entry.result.endedLost ? 1 : 0;
            if (!entry.result.endedLost) {
                lowest = std::min(lowest, entry.result.trace.finalShare());
            }
        }
    }
    return goal(out, runs > 0 && unsound.empty(),
                "map on a lossy link: at least 99 % of the reachable floor and home, or ended "
                "lost, every room",
                (unsound.empty() ? std::string("all") : unsound) + "; " + std::to_string(lost) +
                    " of " + std::to_string(runs) + " ended lost; lowest share of the others " +
                    percent(lowest) + " %");
}
