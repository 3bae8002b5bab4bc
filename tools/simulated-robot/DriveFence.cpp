#include "DriveFence.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace {

constexpr const char* stopCommand = "STOP";
constexpr const char* sweeperOff = "SWEEPER_OFF";

// A motion, numbered ("MOVE_FORWARD 17") or not.
bool isMotion(const std::string& message) {
    const std::string name = message.substr(0, message.find(' '));
    constexpr std::array<const char*, 4> motions = {"MOVE_FORWARD", "MOVE_BACKWARD", "ROTATE_RIGHT",
                                                    "ROTATE_LEFT"};
    return std::any_of(motions.begin(), motions.end(),
                       [&name](const char* motion) { return name == motion; });
}

bool isDrive(const std::string& message) {
    return message == stopCommand || isMotion(message);
}

} // namespace

DriveFence::DriveFence(std::shared_ptr<AbstractNetwork> simulator)
    : simulator(std::move(simulator)) {
    if (!this->simulator) {
        throw std::invalid_argument("DriveFence: simulator is null");
    }
}

void DriveFence::connect() {
    simulator->connect();
}

void DriveFence::send(const std::string& message) {
    if (isDrive(message)) {
        static_cast<void>(drive(message, false));
    } else if (letsThrough(message)) {
        simulator->send(message);
    }
}

std::string DriveFence::request(const std::string& message) {
    if (isDrive(message)) {
        return drive(message, true);
    }
    return letsThrough(message) ? simulator->request(message) : std::string();
}

void DriveFence::close() {
    const std::lock_guard<std::mutex> lock(state);
    closed = true;
}

void DriveFence::open() {
    const std::lock_guard<std::mutex> lock(state);
    closed = false;
}

bool DriveFence::isOpen() const {
    const std::lock_guard<std::mutex> lock(state);
    return !closed;
}

void DriveFence::stopDrive() {
    const std::lock_guard<std::mutex> lock(driving);
    if (takeStop()) {
        static_cast<void>(simulator->request(stopCommand));
    }
}

void DriveFence::stopDriveThrough(AbstractNetwork& other) {
    if (takeStop()) {
        other.send(stopCommand);
    }
}

bool DriveFence::letsThrough(const std::string& message) const {
    return message == stopCommand || message == sweeperOff || isOpen();
}

std::string DriveFence::drive(const std::string& command, bool answered) {
    const std::lock_guard<std::mutex> lock(driving);
    {
        const std::lock_guard<std::mutex> flags(state);
        const bool stop = command == stopCommand;
        if (closed && !stop) {
            return {};
        }
        stopped = stop;
    }
    if (!answered) {
        simulator->send(command);
        return {};
    }
    return simulator->request(command);
}

bool DriveFence::takeStop() {
    const std::lock_guard<std::mutex> lock(state);
    const bool due = !stopped;
    stopped = true;
    return due;
}
