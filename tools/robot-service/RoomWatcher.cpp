#include "RoomWatcher.h"

#include "AnsweredNetwork.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace {

constexpr auto readPeriod = std::chrono::milliseconds(500);
constexpr auto silenceLimit = std::chrono::seconds(3);

} // namespace

// Passes requests on until it is cut, then answers "" at once, so that a
// read under way ends after the request in flight.
class RoomWatcher::StoppableNetwork final : public AbstractNetwork {
public:
    StoppableNetwork(std::shared_ptr<AbstractNetwork> simulator,
                     std::shared_ptr<std::atomic<bool>> cut)
        : simulator(std::move(simulator)), cut(std::move(cut)) {
        if (!this->simulator) {
            throw std::invalid_argument("RoomWatcher: simulator is null");
        }
    }
    void connect() override { simulator->connect(); }
    void send(const std::string& message) override { simulator->send(message); }
    std::string request(const std::string& message) override {
        return *cut ? std::string() : simulator->request(message);
    }

private:
    std::shared_ptr<AbstractNetwork> simulator;
    std::shared_ptr<std::atomic<bool>> cut;
};

RoomWatcher::RoomWatcher(std::shared_ptr<AbstractNetwork> simulator, std::function<void()> onRead)
    : cut(std::make_shared<std::atomic<bool>>(false)),
      reader(std::make_shared<AnsweredNetwork>(
          std::make_shared<StoppableNetwork>(std::move(simulator), cut), answers)),
      onRead(std::move(onRead)), thread(&RoomWatcher::watch, this) {}

RoomWatcher::~RoomWatcher() {
    stop();
}

void RoomWatcher::clearNews() {
    news.clear();
}

std::optional<RoomPicture> RoomWatcher::latest() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return room;
}

bool RoomWatcher::stoppedAnswering() const {
    return answers->silence(AnswerClock::Clock::now()) >= silenceLimit;
}

std::optional<RoomPicture> RoomWatcher::finalRead() {
    stop();
    *cut = false;
    return reader.read();
}

void RoomWatcher::watch() noexcept {
    try {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            lock.unlock();
            std::optional<RoomPicture> picture = reader.read();
            lock.lock();
            if (stopping) {
                break;
            }
            if (picture) {
                room = std::move(picture);
            }
            lock.unlock();
            announce();
            lock.lock();
            wake.wait_for(lock, readPeriod, [this] { return stopping; });
        }
    } catch (...) {
        // Out of memory for a picture, or a callback that failed: the room
        // stays as last read, and the host goes on without further readings.
    }
}

void RoomWatcher::announce() {
    news.notify();
    if (onRead) {
        onRead();
    }
}

void RoomWatcher::stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    *cut = true;
    wake.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}
