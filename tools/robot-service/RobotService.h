// SPDX-License-Identifier: MIT
#pragma once

#include "CleaningJob.h"
#include "JobHistory.h"
#include "JobRecord.h"
#include "KeptJob.h"
#include "KeptMap.h"
#include "KnownRooms.h"
#include "OwnMap.h"
#include "RobotCommand.h"
#include "RobotDrive.h"
#include "RobotStatus.h"
#include "RobotThreads.h"
#include "Room.h"
#include "RoomPicture.h"
#include "SimulatedBattery.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One robot as the programs serve it: the library's RVC on the simulator's
// devices, with its room either simulated inside this process (on a loopback
// UDP port of its own, answered by the room server of the threads it shares
// with the program's other robots) or kept by an external rvc-sim. A program
// has its robots made, and ended, by a RobotFleet.
//
// Thread-safe: every operation may be called from any thread. Commands are
// carried out in the order given, away from the caller's thread, so that a
// program serving many robots never waits for one robot's exchanges with its
// simulator; status() and picture() never exchange anything.
//
// Health: the robot is in error when its simulator has answered nothing for
// 3 s (a reply that is no answer to its request counts as none), counted from the last answer to
// any of its exchanges (the robot's own and the room reads; a time in which nothing was asked does
// not count), or when a device ended the cleaning loop with an exception (the failure says which,
// until the next start); the status gives the kind of failure beside its text. No exchange is made
// for health alone. While an external simulator is silent, the robot's own exchanges are given up
// at once (a command then takes no time and the status says error); the room reads go on, and the
// first answer to one ends the silence.
class RobotService {
public:
    // An external simulator, such as rvc-sim, at a numeric address.
    struct ExternalSimulator {
        std::string host;
        std::uint16_t port = 0;
    };

    // Simulates `room` inside this process, the robot on `battery` there
    // (one that never runs down unless given); `threads` are those the robot
    // shares with the program's other robots, `drive` is its strategy and
    // clock. Throws std::invalid_argument when `threads` is empty, and
    // std::runtime_error when the simulator cannot be set up or does not
    // answer.
    RobotService(std::shared_ptr<RobotThreads> threads, std::string id, Room room,
                 RobotDrive drive = {}, SimulatedBattery battery = SimulatedBattery(std::nullopt));
    // Drives the simulator at `simulator`, as above. Throws
    // std::invalid_argument also when the host is no dotted-decimal IPv4
    // address or the port is 0, std::system_error (naming the refused call
    // and why) when the platform refuses a socket, and std::runtime_error
    // when the simulator does not answer a first exchange within 2 s.
    RobotService(std::shared_ptr<RobotThreads> threads, std::string id, ExternalSimulator simulator,
                 RobotDrive drive = {});
    // Stops and powers the robot off and waits, bounded, for its loop.
    virtual ~RobotService();
    RobotService(const RobotService&) = delete;
    RobotService& operator=(const RobotService&) = delete;
    RobotService(RobotService&&) = delete;
    RobotService& operator=(RobotService&&) = delete;

    const std::string& id() const;

    // Queues the command and returns at once. Throws std::system_error
    // only when no thread can be started to carry it out.
    void submit(RobotCommand command);
    // Carries out the command (after those queued before it) and returns
    // the status that follows from it; waits for the robot's own exchanges.
    RobotStatus apply(RobotCommand command);

    // The status now, from what the robot and its simulator last said.
    RobotStatus status() const;
    // The room as last seen: at once for a room simulated here, as last read
    // (every half second) from an external simulator; nothing before the
    // first read.
    std::optional<RoomPicture> picture() const;
    // The room as it is now, for a robot at rest: at once for a room
    // simulated here; an external simulator's is read once more on a client
    // of its own, a request whose answer is lost asked again twice (so up to
    // 6 s a request while the simulator is gone), and when that read fails
    // it is the room as last seen. Throws std::system_error when the
    // platform refuses the client's sockets.
    std::optional<RoomPicture> finalPicture() const;
    // The same read, no request of it begun after `until` (so it ends at
    // most 2 s later); nothing when it did not complete, for a host that
    // then says the room it shows is the one last seen.
    std::optional<RoomPicture> readFinalPicture(std::chrono::steady_clock::time_point until) const;
    // The robot's own map (the map strategy's; nothing for the others) as a
    // picture, turned to lie as the room does when the room is simulated
    // here, with the rooms found in it; never exchanges anything.
    std::optional<RoomPicture> ownMapPicture() const;
    // The robot's own map itself, in its own frame (the map strategy's;
    // nothing for the others); never exchanges anything.
    std::optional<OwnMap> ownMap() const;
    // With the map strategy: the robot's next run starts from `kept`, a map
    // kept from an earlier one (see MapStrategy::startFrom), meant for before
    // its first start; false, and nothing done, with another strategy.
    bool startFrom(const OwnMap& kept);
    // Where a robot's state is kept between runs (see RobotFleet): its map
    // and rooms, its history and the job that waits to go on. Any may be
    // null: without a history, jobs are kept in memory alone.
    struct Kept {
        std::shared_ptr<KeptMap> map;
        std::shared_ptr<JobHistory> jobs;
        std::shared_ptr<KeptJob> job;
        // All three, read from `folder`; `notices` must outlive them.
        static Kept in(const std::shared_ptr<StateFolder>& folder, std::ostream& notices);
    };
    // Keeps the robot's state in `kept`, meant for before its first start:
    // the robot starts from the map kept (see startFrom()), or, with a job
    // waiting, resumes that job on it, its cleaned cells cleaned; the rooms
    // kept are the robot's rooms from then on. An interrupted job is kept
    // as it is interrupted and when the robot finishes; an ended one is
    // recorded in the history.
    void keepIn(Kept kept);

    // Starts a job of the rooms `ids`, cleaned in that order (or, while one
    // runs, replaces it); an empty list is the whole floor, as start is.
    // "" when it is taken; otherwise a line for a person saying why not
    // (not a map robot, no rooms known yet, an unknown or repeated id), and
    // nothing has changed. Waits as apply() does.
    std::string cleanRooms(const std::vector<int>& ids);
    // Renames a room (KnownRooms::rename's rules) and keeps the name where
    // the map is kept; false, nothing changed, for an unknown id or a name
    // it does not take. Blocks for the write.
    bool renameRoom(int id, const std::string& name);
    // The jobs ended, oldest first: at most the last 100.
    std::vector<JobRecord> history() const;
    // The last job ended; nothing before the first.
    std::optional<JobRecord> lastJob() const;

    // Called after the status or the room may have changed, on one of the
    // robot's own threads (one call at a time; for a room simulated here, the
    // thread that answers every room its fleet simulates, so a slow listener
    // slows them all). It must return quickly and must not call submit(),
    // apply() or setListener(); it may call status() and picture(). Replaces
    // any earlier listener, once a call under way has returned; an empty one
    // removes it.
    using Listener = std::function<void()>;
    void setListener(Listener listener);

    // Stops cleaning, powers off, and waits until the cleaning loop has made
    // its last call. False when that did not happen within `timeout`; the
    // last drive command the simulator got is then STOP all the same. It
    // returns once that is so: with a simulator that takes its time, after
    // the command under way and a drive exchange, beyond `timeout`; with an
    // external simulator known silent, after one STOP on a way of its own
    // (1 s at most), waiting for no exchange under way. Commands after it do
    // nothing. To end many robots at once, submit power_off to each first:
    // their loops then come to rest side by side.
    bool finish(std::chrono::milliseconds timeout);

    // How long the robot's own exchanges (not the room reads) have waited, in
    // all, for the answers that came: what a slow simulator added to the
    // robot's pace, for a host whose bound on the loop's rest grants it.
    std::chrono::milliseconds answeredWaits() const;

private:
    class Parts;
    std::unique_ptr<Parts> parts;
};
