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
class RoomWatcher::StoppableNetwork : public AbstractNetwork {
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
      onRead(std::move(onRead)), reading(readPeriod, [this] { return readOnce(); }) {}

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

// A read that throws (out of memory for a picture, a callback that failed)
// leaves the room as last read; the next read comes after the period.
PeriodicWorker::Next RoomWatcher::readOnce() {
    std::optional<RoomPicture> picture = reader.read();
    if (*cut) {
        return PeriodicWorker::Next::whenWoken; // stopping: the read may have been cut short
    }
    if (picture) {
        const std::lock_guard<std::mutex> lock(mutex);
        room = std::move(picture);
    }
    announce();
    return PeriodicWorker::Next::afterPeriod;
}

void RoomWatcher::announce() {
    news.notify();
    if (onRead) {
        onRead();
    }
}

void RoomWatcher::stop() {
    *cut = true;
    reading.stop();
}
