#pragma once

#include "AbstractNetwork.h"
#include "FileDescriptor.h"
#include "RoomPicture.h"
#include "SimulatorRoomReader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Reads the simulator's room on a thread of its own, every half second, so
// that a simulator that takes its time holds neither the demo's main loop
// nor, given a network of its own, the robot's requests. The first read that
// finds the simulator silent (a request unanswered for 2 s) ends the reading.
//
// descriptor() turns readable after every read, good or failed, until
// clearNews(): for poll() beside other descriptors. The other operations are
// for one thread. The destructor stops the thread and waits for the request
// under way, 2 s at most.
class RoomWatcher final {
public:
    // Throws std::invalid_argument when the network is empty, and
    // std::system_error when the platform refuses the event descriptor or the
    // thread.
    explicit RoomWatcher(std::shared_ptr<AbstractNetwork> simulator);
    ~RoomWatcher();
    RoomWatcher(const RoomWatcher&) = delete;
    RoomWatcher& operator=(const RoomWatcher&) = delete;
    RoomWatcher(RoomWatcher&&) = delete;
    RoomWatcher& operator=(RoomWatcher&&) = delete;

    int descriptor() const { return news.get(); }
    void clearNews();
    // The latest room read, nothing before the first.
    std::optional<RoomPicture> latest() const;
    // True once a read went unanswered.
    bool stoppedAnswering() const;
    // Ends the reading thread, then reads the room once more on the calling
    // thread: the room as it is now, nothing when the simulator is silent.
    std::optional<RoomPicture> finalRead();
    // Ends the reading thread, waiting for the request under way (2 s at
    // most); latest() stays as it was.
    void stop();

private:
    class StoppableNetwork;

    void watch() noexcept;
    void announce();

    std::shared_ptr<std::atomic<bool>> cut;
    SimulatorRoomReader reader;
    FileDescriptor news;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool silent = false;
    std::optional<RoomPicture> room;
    std::thread thread;
};
