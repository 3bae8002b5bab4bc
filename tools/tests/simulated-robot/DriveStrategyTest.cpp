// SPDX-License-Identifier: MIT
// The drive strategies cleaning rooms of the room simulator through the
// simulator's devices, on simulated time: small rooms where a fault would
// show, the shipped maps, the map strategy's own map against the room, and
// its return to base.

#include "AbstractNetwork.h"
#include "BounceStrategy.h"
#include "CleaningController.h"
#include "MapParser.h"
#include "MapStrategy.h"
#include "ObstacleSensor.h"
#include "RoomSimulator.h"
#include "SimulatedClock.h"
#include "SimulatorClient.h"
#include "SimulatorDriveMotor.h"
#include "SimulatorDustSensor.h"
#include "SimulatorNetwork.h"
#include "SimulatorSweepingUnit.h"
#include "StrategyRig.h"
#include "UdpSimulatorServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using namespace strategy_rig;

// The room's cell under a cell of the robot's own map, for a robot that
// started at (startX, startY) facing `heading`: the map's up is that heading.
char roomGlyphUnder(const RoomPicture& room, const OwnMap& own, int x, int y, Heading start,
                    int startX, int startY) {
    int dx = x - own.start.x;
    int dy = y - own.start.y;
    for (int turn = 0; turn < static_cast<int>(start); ++turn) {
        const int turned = -dy; // a quarter turn clockwise, y downward
        dy = dx;
        dx = turned;
    }
    const int roomX = startX + dx;
    const int roomY = startY + dy;
    if (roomX < 0 || roomY < 0 || roomX >= room.width || roomY >= room.height) {
        return RoomPicture::wall;
    }
    return room.rows[static_cast<std::size_t>(roomY)][static_cast<std::size_t>(roomX)];
}

// Every cell the robot knows is what the room holds there: its walls are
// wall or furniture, its floor free floor, and, when `sameCleaning`, its
// cleaned cells the room's (a later run's map knows only its own).
void expectOwnMapMatchesRoom(const OwnMap& own, const RoomPicture& room, Heading start, int startX,
                             int startY, bool sameCleaning = true) {
    std::size_t cleaned = 0;
    for (int y = 0; y < own.height; ++y) {
        for (int x = 0; x < own.width; ++x) {
            const OwnMap::Cell cell = own.at(x, y);
            const char glyph = roomGlyphUnder(room, own, x, y, start, startX, startY);
            const bool blocked = glyph == RoomPicture::wall || glyph == RoomPicture::furniture;
            if (cell == OwnMap::Cell::wall) {
                EXPECT_TRUE(blocked) << "own wall on free floor at " << x << "," << y;
            } else if (cell == OwnMap::Cell::floor || cell == OwnMap::Cell::cleaned) {
                EXPECT_FALSE(blocked) << "own floor on a blocked cell at " << x << "," << y;
                EXPECT_TRUE(!sameCleaning ||
                            (cell == OwnMap::Cell::cleaned) == (glyph == RoomPicture::cleaned))
                    << "cleaned differently at " << x << "," << y;
            }
            cleaned += cell == OwnMap::Cell::cleaned ? 1 : 0;
        }
    }
    EXPECT_TRUE(!sameCleaning || cleaned == room.cleanedCells())
        << cleaned << " cells cleaned on the own map, " << room.cleanedCells() << " in the room";
}

struct RoomCase {
    friend void PrintTo(const RoomCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    const char* map;
};

const RoomCase smallRooms[] = {
    {"Corridor", "#########\n"
                 "#...^...#\n"
                 "#########\n"},
    {"Door", "###########\n"
             "#...#.....#\n"
             "#.^...##..#\n"
             "#...#.....#\n"
             "###########\n"},
    {"DeadEnd", "#######\n"
                "#.....#\n"
                "#.###.#\n"
                "#.# #.#\n"
                "#.###v#\n"
                "#.....#\n"
                "#######\n"},
    {"Island", "#########\n"
               "#.......#\n"
               "#.FFFF..#\n"
               "#.FFFF..#\n"
               "#>......#\n"
               "#########\n"},
    {"SingleCell", "###\n"
                   "#<#\n"
                   "###\n"},
};

class MapStrategyRoom : public ::testing::TestWithParam<RoomCase> {};

// The robot cleans every reachable cell, the start cell included, and stops
// by itself at its start cell, its own map true to the room.
TEST_P(MapStrategyRoom, CleansEveryReachableCellAndEndsAtItsStartCell) {
    auto strategy = std::shared_ptr<MapStrategy>();
    StrategyRun run(GetParam().map, [&](std::shared_ptr<AbstractDriveMotor> motor) {
        strategy = std::make_shared<MapStrategy>(std::move(motor));
        return strategy;
    });
    const RoomPicture before = run.room->picture();
    ASSERT_TRUE(run.clean(24h)) << "the run did not end by itself";
    const RoomPicture after = run.room->picture();
    const std::size_t reachable = reachableCells(before);
    const bool boxedIn = reachable == 1;
    EXPECT_EQ(after.cleanedCells(), boxedIn ? 0 : reachable);
    EXPECT_EQ(after.robotX, before.robotX);
    EXPECT_EQ(after.robotY, before.robotY);
    EXPECT_FALSE(run.controller->isCleaning());
    EXPECT_FALSE(run.controller->lastFailure());
    EXPECT_LE(run.iterations(), static_cast<long long>(2 * reachable));

    const OwnMap own = strategy->ownMap();
    EXPECT_EQ(own.progress, OwnMap::Progress::home);
    EXPECT_TRUE(own.complete);
    EXPECT_EQ(own.robot.x, own.start.x);
    EXPECT_EQ(own.robot.y, own.start.y);
    EXPECT_EQ(own.count(OwnMap::Cell::floor), boxedIn ? 1U : 0U) << "floor left uncleaned";
    EXPECT_EQ(own.missed.size(), boxedIn ? 1U : 0U) << "the start cell it could not move off";
    expectOwnMapMatchesRoom(own, after, before.heading, before.robotX, before.robotY);
}

INSTANTIATE_TEST_SUITE_P(SmallRooms, MapStrategyRoom, ::testing::ValuesIn(smallRooms),
                         [](const auto& info) { return std::string(info.param.name); });

struct ShippedMapCase {
    friend void PrintTo(const ShippedMapCase& c, std::ostream* out) { *out << c.file; }

    const char* name;
    const char* file;
};

const ShippedMapCase shippedMaps[] = {
    {"LivingRoom", "living-room.txt"}, {"Flat", "flat.txt"}, {"Island", "island.txt"}};

class ShippedMap : public ::testing::TestWithParam<ShippedMapCase> {};

TEST_P(ShippedMap, MapStrategyCleansAllOfItAtAboutOneIterationACell) {
    auto strategy = std::shared_ptr<MapStrategy>();
    StrategyRun run(mapFile(GetParam().file), [&](std::shared_ptr<AbstractDriveMotor> motor) {
        strategy = std::make_shared<MapStrategy>(std::move(motor));
        return strategy;
    });
    const RoomPicture before = run.room->picture();
    ASSERT_TRUE(run.clean(24h));
    const RoomPicture after = run.room->picture();
    const std::size_t reachable = reachableCells(before);
    EXPECT_EQ(after.cleanedCells(), reachable);
    EXPECT_EQ(after.robotX, before.robotX);
    EXPECT_EQ(after.robotY, before.robotY);
    EXPECT_LE(static_cast<double>(run.iterations()), 1.5 * static_cast<double>(reachable));
    expectOwnMapMatchesRoom(strategy->ownMap(), after, before.heading, before.robotX,
                            before.robotY);
}

TEST_P(ShippedMap, BounceStrategyCleansNineteenCellsInTwentyWithinAnHour) {
    StrategyRun run(mapFile(GetParam().file), [](std::shared_ptr<AbstractDriveMotor> motor) {
        return std::make_shared<BounceStrategy>(std::move(motor), 1);
    });
    const std::size_t reachable = reachableCells(run.room->picture());
    run.stopAtReading(3601);
    ASSERT_TRUE(run.clean(24h));
    EXPECT_EQ(run.clock->elapsed(), 3601s) << "3600 iterations, and the one the stop came in";
    EXPECT_GE(run.room->picture().cleanedCells() * 100, reachable * 95);
}

INSTANTIATE_TEST_SUITE_P(Maps, ShippedMap, ::testing::ValuesIn(shippedMaps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BounceStrategy, RepeatsItsRunForTheSameSeedAndTurnsAroundInADeadEndWithoutBackingOff) {
    const auto pictureAfter = [](std::uint32_t seed) {
        StrategyRun run("#######\n"
                        "#.....#\n"
                        "#.###.#\n"
                        "#.....#\n"
                        "###.###\n"
                        "###^###\n"
                        "#######\n",
                        [seed](std::shared_ptr<AbstractDriveMotor> motor) {
                            return std::make_shared<BounceStrategy>(std::move(motor), seed);
                        });
        run.stopAtReading(301);
        int backward = 0;
        const auto stopping = run.network->hook;
        run.network->hook = [&](const std::string& request) {
            backward += request == "MOVE_BACKWARD" ? 1 : 0;
            stopping(request);
        };
        EXPECT_TRUE(run.clean(24h));
        EXPECT_EQ(backward, 0) << "a strategy that backs off";
        return run.room->picture();
    };
    const RoomPicture first = pictureAfter(7);
    const RoomPicture again = pictureAfter(7);
    EXPECT_EQ(first.rows, again.rows);
    EXPECT_EQ(first.robotX, again.robotX);
    EXPECT_EQ(first.robotY, again.robotY);
    EXPECT_EQ(first.cleanedCells(), reachableCells(first)) << "the start's dead end, too";
}

// The motions of a robot's first iterations, one list an iteration: where
// the strategies keep on straight, and where they turn half around at once.
struct FirstMovesCase {
    friend void PrintTo(const FirstMovesCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    bool mapStrategy; // else the bounce strategy
    std::string map;
    std::vector<std::vector<std::string>> motions;
};

const std::vector<std::string> ahead = {"MOVE_FORWARD"};
const std::vector<std::string> halfAroundThenOn = {"ROTATE_RIGHT", "ROTATE_RIGHT", "MOVE_FORWARD"};

// Open floor five cells square, the robot in the middle facing `robot`.
std::string openFloorFacing(char robot) {
    std::string map = "#######\n"
                      "#.....#\n"
                      "#.....#\n"
                      "#..^..#\n"
                      "#.....#\n"
                      "#.....#\n"
                      "#######\n";
    map[map.find('^')] = robot;
    return map;
}

const FirstMovesCase firstMoves[] = {
    // At the start in open floor every side is as near and as shut in.
    {"MapOnOpenFloorFacingUp", true, openFloorFacing('^'), {ahead, ahead}},
    {"MapOnOpenFloorFacingRight", true, openFloorFacing('>'), {ahead, ahead}},
    {"MapOnOpenFloorFacingDown", true, openFloorFacing('v'), {ahead, ahead}},
    {"MapOnOpenFloorFacingLeft", true, openFloorFacing('<'), {ahead, ahead}},
    // At a crossing, ahead, left and right are as near and as shut in.
    {"MapThroughACrossing",
     true,
     "#######\n"
     "###.###\n"
     "###.###\n"
     "#.....#\n"
     "###.###\n"
     "###^###\n"
     "#######\n",
     {ahead, ahead, ahead}},
    // Front, right and left blocked, back clear.
    {"BounceInADeadEndFacingUp",
     false,
     "#####\n"
     "##^##\n"
     "##.##\n"
     "##.##\n"
     "#####\n",
     {halfAroundThenOn, ahead}},
    {"BounceInADeadEndFacingRight",
     false,
     "######\n"
     "#..>##\n"
     "######\n",
     {halfAroundThenOn, ahead}},
};

class FirstMoves : public ::testing::TestWithParam<FirstMovesCase> {};

TEST_P(FirstMoves, AreTheMotionsOfTheRules) {
    const FirstMovesCase& c = GetParam();
    StrategyRun run(
        c.map,
        [&](std::shared_ptr<AbstractDriveMotor> motor) -> std::shared_ptr<AbstractDriveStrategy> {
            if (c.mapStrategy) {
                return std::make_shared<MapStrategy>(std::move(motor));
            }
            return std::make_shared<BounceStrategy>(std::move(motor), 1);
        });
    run.stopAtReading(static_cast<int>(c.motions.size()) + 1);
    std::vector<std::vector<std::string>> motions;
    const auto stopping = run.network->hook;
    run.network->hook = [&](const std::string& request) {
        if (request == "FIND_OBSTACLE") {
            motions.emplace_back();
        } else if (request.rfind("MOVE_", 0) == 0 || request.rfind("ROTATE_", 0) == 0) {
            motions.back().push_back(request);
        }
        stopping(request);
    };
    ASSERT_TRUE(run.clean(24h));
    motions.pop_back(); // the reading the stop came with
    EXPECT_EQ(motions, c.motions);
}

INSTANTIATE_TEST_SUITE_P(Strategies, FirstMoves, ::testing::ValuesIn(firstMoves),
                         [](const auto& info) { return std::string(info.param.name); });

// Asked to return, the robot drives the shortest way back to its start cell
// and ends the run there; a new run then cleans what is left.
TEST(MapStrategyReturn, DrivesTheShortestWayHomeAndTheNextRunCleansTheRest) {
    auto strategy = std::shared_ptr<MapStrategy>();
    StrategyRun run(mapFile("living-room.txt"), [&](std::shared_ptr<AbstractDriveMotor> motor) {
        strategy = std::make_shared<MapStrategy>(std::move(motor));
        return strategy;
    });
    const RoomPicture start = run.room->picture();
    int readings = 0;
    RoomPicture asked;
    OwnMap known;
    run.network->hook = [&](const std::string& request) {
        if (request == "FIND_OBSTACLE" && ++readings == 40) {
            asked = run.room->picture();
            known = strategy->ownMap();
            strategy->returnToBase();
        }
    };
    ASSERT_TRUE(run.clean(24h));
    const RoomPicture home = run.room->picture();
    EXPECT_EQ(home.robotX, start.robotX);
    EXPECT_EQ(home.robotY, start.robotY);
    EXPECT_LT(home.cleanedCells(), reachableCells(start));
    const OwnMap own = strategy->ownMap();
    EXPECT_EQ(own.progress, OwnMap::Progress::home);
    EXPECT_FALSE(own.complete);
    // One move an iteration from the 40th on, the last iteration ending the
    // run: no fewer moves than the room's shortest way, no more than the
    // shortest way the robot knew when it was asked.
    const int moves = readings - 40;
    EXPECT_GE(moves, distanceBetween(asked.robotX, asked.robotY, start.robotX, start.robotY,
                                     [&](int x, int y) { return isFree(asked, x, y); }));
    EXPECT_LE(moves, distanceBetween(known.robot.x, known.robot.y, known.start.x, known.start.y,
                                     [&](int x, int y) {
                                         return known.at(x, y) == OwnMap::Cell::floor ||
                                                known.at(x, y) == OwnMap::Cell::cleaned;
                                     }));
    EXPECT_GT(moves, 0);

    run.network->hook = nullptr;
    ASSERT_TRUE(run.clean(24h));
    EXPECT_EQ(run.room->picture().cleanedCells(), reachableCells(start));
    EXPECT_TRUE(strategy->ownMap().complete);
}

// Each run after one that ended at home begins a new map from the cell the
// robot stands on, facing wherever the last run left it; that map still lies
// A run after one that ended at home plans from what that one knew: it
// explores nothing again, so it takes fewer iterations, and it ends home with
// every cell cleaned anew.
TEST(MapStrategyReturn, ARunAfterOneThatEndedAtHomePlansFromWhatItKnew) {
    auto strategy = std::shared_ptr<MapStrategy>();
    StrategyRun run(mapFile("flat.txt"), [&](std::shared_ptr<AbstractDriveMotor> motor) {
        strategy = std::make_shared<MapStrategy>(std::move(motor));
        return strategy;
    });
    std::atomic<int> readings{0};
    run.network->hook = [&](const std::string& request) {
        readings += request == "FIND_OBSTACLE" ? 1 : 0;
    };
    ASSERT_TRUE(run.clean(24h));
    const int first = readings.exchange(0);
    const std::size_t floor = strategy->ownMap().count(OwnMap::Cell::cleaned);
    ASSERT_TRUE(run.clean(24h));
    EXPECT_LT(readings.load(), first - 20);
    const OwnMap second = strategy->ownMap();
    EXPECT_EQ(second.progress, OwnMap::Progress::home);
    EXPECT_EQ(second.count(OwnMap::Cell::cleaned), floor);
}

// as the room does, its up the way the robot faced when it first started.
TEST(MapStrategyReturn, EveryLaterRunsMapLiesAsTheRoomDoes) {
    auto strategy = std::shared_ptr<MapStrategy>();
    StrategyRun run(mapFile("living-room.txt"), [&](std::shared_ptr<AbstractDriveMotor> motor) {
        strategy = std::make_shared<MapStrategy>(std::move(motor));
        return strategy;
    });
    const RoomPicture first = run.room->picture();
    std::vector<Heading> startHeadings;
    for (const int returnAt : {0, 25, 0, 60}) { // 0: the run cleans on to its end
        startHeadings.push_back(run.room->picture().heading);
        int readings = 0;
        run.network->hook = [&](const std::string& request) {
            if (request == "FIND_OBSTACLE" && ++readings == returnAt) {
                strategy->returnToBase();
            }
        };
        ASSERT_TRUE(run.clean(24h));
        const OwnMap own = strategy->ownMap();
        ASSERT_EQ(own.progress, OwnMap::Progress::home);
        EXPECT_EQ(own.complete, returnAt == 0);
        SCOPED_TRACE("run " + std::to_string(startHeadings.size()));
        expectOwnMapMatchesRoom(own, run.room->picture(), first.heading, first.robotX, first.robotY,
                                startHeadings.size() == 1);
    }
    EXPECT_NE(std::count(startHeadings.begin(), startHeadings.end(), first.heading), 4)
        << "every run began facing the same way: the room does not show the fault";
}

// A robot sent home as it sets out again, before its first reading of the
// new run, ends that run where it begins, on its dock; one whose return was
// cancelled before it set out cleans the new run whole.
TEST(MapStrategyReturn, AReturnAskedBeforeTheNextRunBeginsBelongsToIt) {
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "asked");
        auto strategy = std::shared_ptr<MapStrategy>();
        StrategyRun run(mapFile("island.txt"), [&](std::shared_ptr<AbstractDriveMotor> motor) {
            strategy = std::make_shared<MapStrategy>(std::move(motor));
            return strategy;
        });
        ASSERT_TRUE(run.clean(24h));
        ASSERT_EQ(strategy->ownMap().progress, OwnMap::Progress::home);
        strategy->returnToBase();
        if (cancelled) {
            strategy->resumeCleaning();
        }
        const auto before = run.clock->elapsed();
        ASSERT_TRUE(run.clean(24h));
        const OwnMap own = strategy->ownMap();
        EXPECT_EQ(own.progress, OwnMap::Progress::home);
        EXPECT_EQ(own.complete, cancelled);
        EXPECT_EQ(run.clock->elapsed() == before, !cancelled) << "one iteration, no pause after it";
    }
}

TEST(MapStrategyReturn, ResumingBeforeTheRobotIsHomeCleansOn) {
    auto strategy = std::shared_ptr<MapStrategy>();
    StrategyRun run(mapFile("island.txt"), [&](std::shared_ptr<AbstractDriveMotor> motor) {
        strategy = std::make_shared<MapStrategy>(std::move(motor));
        return strategy;
    });
    int readings = 0;
    run.network->hook = [&](const std::string& request) {
        if (request == "FIND_OBSTACLE") {
            ++readings;
            if (readings == 30) {
                strategy->returnToBase();
            } else if (readings == 33) {
                EXPECT_EQ(strategy->ownMap().progress, OwnMap::Progress::returning);
                strategy->resumeCleaning();
            }
        }
    };
    const std::size_t reachable = reachableCells(run.room->picture());
    ASSERT_TRUE(run.clean(24h));
    EXPECT_EQ(run.room->picture().cleanedCells(), reachable);
    EXPECT_TRUE(strategy->ownMap().complete);
}

// Over the simulator's UDP protocol, as the programs run it, while another
// thread reads the robot's map all the while.
TEST(MapStrategyOverUdp, CleansTheBuiltInRoomWhileAHostReadsItsMap) {
    const auto room = std::make_shared<RoomSimulator>(MapParser::defaultRoom());
    const UdpSimulatorServer server(room, "127.0.0.1", 0);
    const auto network = std::make_shared<SimulatorNetwork>(
        std::make_shared<SimulatorClient>("127.0.0.1", server.port()));
    const auto strategy =
        std::make_shared<MapStrategy>(std::make_shared<SimulatorDriveMotor>(network));
    const auto controller = std::make_shared<CleaningController>(
        strategy, std::make_shared<SimulatorSweepingUnit>(network),
        std::make_shared<SimulatorDustSensor>(network), std::make_shared<ObstacleSensor>(network),
        CleaningController::Options{std::make_shared<SimulatedClock>()});
    const std::size_t reachable = reachableCells(room->picture());
    std::atomic<bool> ended{false};
    std::size_t mostCleaned = 0;
    std::thread reader([&] { // a host's map display, reading as fast as it can
        while (!ended) {
            const OwnMap own = strategy->ownMap();
            EXPECT_EQ(own.cells.size(), static_cast<std::size_t>(own.width * own.height));
            mostCleaned = std::max(mostCleaned, own.count(OwnMap::Cell::cleaned));
        }
    });
    controller->turnOnDeviceComponents();
    controller->run();
    const bool idle = controller->waitUntilIdle(24h);
    ended = true;
    reader.join();
    ASSERT_TRUE(idle);
    EXPECT_EQ(room->picture().cleanedCells(), reachable);
    EXPECT_LE(mostCleaned, reachable);
    const OwnMap own = strategy->ownMap();
    EXPECT_EQ(own.count(OwnMap::Cell::cleaned), reachable);
    EXPECT_EQ(own.progress, OwnMap::Progress::home);
}

} // namespace
