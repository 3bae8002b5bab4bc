// SPDX-License-Identifier: MIT
#pragma once

#include "AbstractDriveMotor.h"
#include "AbstractDriveStrategy.h"
#include "AbstractWheelEncoder.h"
#include "BatteryReading.h"
#include "CleaningJob.h"
#include "DriveFeedback.h"
#include "ObstacleReading.h"
#include "OwnMap.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

namespace rvc_core::detail {
enum class Direction;
struct GridPoint;
class JobAreas;
} // namespace rvc_core::detail

/// Cleans the whole room from a map of its own: each side of each reading is
/// marked wall or floor around the robot's position, which it knows from its
/// own rotations and from the moves it knows happened (it moves only into a
/// cell its readings show clear). It knows nothing else of the room.
///
/// In each iteration it moves one cell, rotating first where needed, toward
/// the nearest cell it knows to be floor and has not stood on, the way
/// breadth-first search over its map finds; of cells equally near, one that
/// opens onto a pocket its map closes off (the smallest), then the most shut
/// in, then the one farther from the start. When none is left it drives back
/// to its start cell along the shortest way it knows, and there proceed()
/// answers false: the loop stops by itself (ownMap(): progress home,
/// complete). The cells it moves off are the cells the robot cleans, so at
/// the end each reachable cell is cleaned, the start cell included, unless
/// the robot could not move at all.
///
/// With feedback (DriveFeedback) its position follows what the wheels tell
/// of each motion, never the motion asked for: a motion left unknown is
/// asked about again at the next iterations, which meanwhile neither read
/// nor move, and a reading that failed marks nothing and moves nothing. Where
/// a measured reading disagrees with its map twice in a row, or a motion stays
/// unknown for five iterations, it no longer knows where it is: proceed()
/// answers false and the run ends where it stands (ownMap(): progress lost),
/// never "home" with a map the room disagrees with.
///
/// returnToBase() sends it back to its start cell early. A run that begins
/// after one ended at home starts a new cleaning from there, on a new map
/// whose start is that cell, turned as the first map was (its up the way the
/// robot faced when it first started), that knows the walls and floor the
/// last run knew, none of it cleaned (as startFrom() does): it plans over
/// them at once. One after a run that ended lost starts afresh, on a map of
/// nothing but its start. A run that begins after a stop carries on with the
/// map it has.
///
/// Given a job of areas (setJob()), it cleans only their cells, an area at a
/// time (in the order given, or the nearest first), driving through other
/// cells as it must: those it crosses are cleaned on the map as any cell it
/// moves off, but complete means that no cell of the job is left. Where cells
/// of the job are left with no known way to them, it first explores from the
/// floor that borders cells it has not seen. A run that ends at home by
/// itself lists what it left and why (OwnMap::missed). The job stays for the
/// runs that follow until another replaces it; no areas is the whole floor.
///
/// Told the battery before each iteration (noteBattery()), it learns what an
/// iteration costs and leaves for its start cell, the dock, while the charge
/// left covers the way home and a tenth more (progress returning); there it
/// stands still, stopping the motor each iteration, while the battery
/// charges (progress charging), then carries on with the run from there
/// (progress cleaning); a trip that cleaned no cell it had not cleaned before
/// ends the run at home, the cells left being out of one charge's reach. An
/// unknown battery changes nothing.
///
/// Threads: the loop calls proceed(), avoid(), moveForward(), stop() and
/// noteBattery() from its thread, one at a time; returnToBase(), resumeCleaning(), setJob(),
/// job() and ownMap() are safe from any thread at any time and never wait for a motion. The
/// motions block as long as the motor's calls (and the wheels' answers);
/// exceptions from the motor pass through. Nothing else throws but the constructor.
class MapStrategy : public AbstractDriveStrategy {
public:
    /// Drives `motor`, told by `feedback` what its motions and readings did.
    /// Throws std::invalid_argument ("MapStrategy: motor is null") when the
    /// motor is empty.
    explicit MapStrategy(std::shared_ptr<AbstractDriveMotor> motor, DriveFeedback feedback = {});
    ~MapStrategy() override;
    MapStrategy(const MapStrategy&) = delete;
    MapStrategy& operator=(const MapStrategy&) = delete;
    MapStrategy(MapStrategy&&) = delete;
    MapStrategy& operator=(MapStrategy&&) = delete;

    /// Marks the four sides on its map and plans this iteration's move;
    /// false once the robot is back at its start cell with nothing left to
    /// do (all cleaned, or a return asked for), or lost.
    bool proceed(const ObstacleReading& reading) override;
    /// Turns toward the planned move (the front is blocked).
    void avoid(const ObstacleReading& reading) override;
    /// Turns toward the planned move if it has not yet, then moves one cell
    /// when its map shows that cell clear.
    void moveForward() override;
    /// The motor's stop.
    void stop() override;

    /// From the next iteration on, drives back to the start cell along the
    /// shortest way it knows and ends the run there (progress returning, then
    /// home). While the loop is stopped it takes effect when it runs again;
    /// asked after a run ended at home, the next run ends at once on its
    /// start cell (a robot sent home as it set out). After a run that ended
    /// lost it does nothing: the robot knows no way home.
    void returnToBase();
    /// Cancels a return asked for that has not ended yet: cleaning goes on
    /// with the map it has. Otherwise it does nothing.
    void resumeCleaning();
    /// A copy of the map as it is now.
    OwnMap ownMap() const;
    /// The battery as the loop read it for the coming iteration; nothing
    /// when the reading failed.
    void noteBattery(const std::optional<BatteryReading>& reading);
    /// Begins a new map from one kept from an earlier run (a copy of
    /// ownMap(), as a program keeps it between runs), for a robot that stands
    /// on that map's start cell: a strategy that has not run yet takes it to
    /// face the way it faced when it started there (the map's up), one that
    /// has run keeps the way it faces now (a robot that drove home; see
    /// resumeSetDown() for one set down there): its walls and floor are known
    /// before the first reading (none of
    /// it cleaned), so the robot plans over the floor it knows at once rather
    /// than exploring it. Readings still mark what they show, so where the
    /// room changed (furniture moved, a door shut) the map follows them.
    /// Meant for while the loop is stopped; a run under way starts over.
    void startFrom(const OwnMap& kept);
    /// As startFrom(), but the kept map's cleaned cells stay cleaned: an
    /// interrupted job goes on with what is left of it.
    void resumeFrom(const OwnMap& kept);
    /// As resumeFrom(), for a robot set down on the start cell facing as it
    /// faced when it first started (the map's up), whichever way it faced
    /// before: resumeFrom() keeps the way a robot that drove home faces.
    void resumeSetDown(const OwnMap& kept);
    /// Cleans `job` from the next iteration on, in place of the job under
    /// way (what is cleaned stays cleaned; a run heading home because its
    /// last job was done cleans again). Its cells are in the frame of
    /// CleaningJob.
    void setJob(CleaningJob job);
    /// The job set last; the whole floor when none was.
    CleaningJob job() const;

private:
    struct State;
    struct Motion;

    void beginMap();
    void beginMapFrom(const OwnMap& kept);
    void beginIteration();
    bool settleLastMotion();
    bool agrees(const ObstacleReading& reading) const;
    void mark(const ObstacleReading& reading);
    bool plan();
    std::optional<rvc_core::detail::Direction> cleaningStep();
    std::optional<rvc_core::detail::Direction> jobStep();
    std::optional<rvc_core::detail::Direction> stepInto(std::optional<std::size_t> area);
    std::optional<rvc_core::detail::Direction> exploreStep();
    bool endRun(bool goesOn);
    void block(const rvc_core::detail::GridPoint& cell);
    void keepCleaned(const OwnMap& kept);
    bool keepsCharging();
    bool arriveAtDock();
    bool needsCharge();
    int homeCost(int moves) const;
    bool isCharging() const;
    bool endLost();
    bool turnToward(rvc_core::detail::Direction direction);
    bool make(const Motion& motion);
    AbstractWheelEncoder::Motion outcome();
    bool land(const Motion& motion, AbstractWheelEncoder::Motion told);

    std::shared_ptr<AbstractDriveMotor> motor;
    const DriveFeedback feedback;
    // The map, the pose, the move planned and the run's progress, shared
    // with the host's threads.
    mutable std::mutex mutex;
    std::unique_ptr<State> state;
    // The job, for every run until another replaces it.
    CleaningJob currentJob;
    std::unique_ptr<rvc_core::detail::JobAreas> areas;
};
