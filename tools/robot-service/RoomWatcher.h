#pragma once

#include "AbstractNetwork.h"
#include "AnswerClock.h"
#include "EventDescriptor.h"
#include "PeriodicWorker.h"
#include "RoomPicture.h"
#include "SimulatorRoomReader.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Reads the simulator's room on a thread of its own, every half second, so
// that a simulator that takes its time holds neither a program's main loop
// nor, given a network of its own, the robot's requests. A failed read keeps
// the room as last read and the reading goes on: the simulator counts as
// silent only once it has answered none of the requests for 3 s.
//
// descriptor() turns readable after every read, good or failed, until
// clearNews(): for poll() beside other descriptors; the `onRead` callback,
// when given, is called after every read on the reading thread (quick, and
// never calling back into the watcher but for latest() and
// stoppedAnswering()). latest() and stoppedAnswering() may be called from any
// thread; the other operations are for one thread. The destructor stops the
// thread and waits for the request under way, 2 s at most.
class RoomWatcher {
public:
    // Throws std::invalid_argument when the network is empty, and
    // std::system_error when the platform refuses the event descriptor or the
    // thread.
    explicit RoomWatcher(std::shared_ptr<AbstractNetwork> simulator,
                         std::function<void()> onRead = {});
    ~RoomWatcher();
    RoomWatcher(const RoomWatcher&) = delete;
    RoomWatcher& operator=(const RoomWatcher&) = delete;
    RoomWatcher(RoomWatcher&&) = delete;
    RoomWatcher& operator=(RoomWatcher&&) = delete;

    int descriptor() const { return news.descriptor(); }
    void clearNews();
    // The latest room read, nothing before the first.
    std::optional<RoomPicture> latest() const;
    // True while the simulator has answered none of the watcher's requests
    // for 3 s.
    bool stoppedAnswering() const;
    // Ends the reading thread, then reads the room once more on the calling
    // thread: the room as it is now, nothing when the simulator is silent.
    std::optional<RoomPicture> finalRead();
    // Ends the reading thread, waiting for the request under way (2 s at
    // most); latest() stays as it was.
    void stop();

private:
    class StoppableNetwork;

    PeriodicWorker::Next readOnce();
    void announce();

    std::shared_ptr<std::atomic<bool>> cut;
    std::shared_ptr<AnswerClock> answers = std::make_shared<AnswerClock>();
    SimulatorRoomReader reader;
    std::function<void()> onRead;
    EventDescriptor news;
    mutable std::mutex mutex;
    std::optional<RoomPicture> room;
    PeriodicWorker reading; // last: it calls on the members above
};
