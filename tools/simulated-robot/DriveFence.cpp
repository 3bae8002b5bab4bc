#include "DriveFence.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace {

constexpr const char* stopCommand = "STOP";

bool isMotion(const std::string& message) {
    constexpr std::array<const char*, 4> motions = {"MOVE_FORWARD", "MOVE_BACKWARD", "ROTATE_RIGHT",
                                                    "ROTATE_LEFT"};
    return std::any_of(motions.begin(), motions.end(),
                       [&message](const char* motion) { return message == motion; });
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
    if (message == stopCommand || isMotion(message)) {
        static_cast<void>(drive(message, false));
    } else {
        simulator->send(message);
    }
}

std::string DriveFence::request(const std::string& message) {
    if (message == stopCommand || isMotion(message)) {
        return drive(message, true);
    }
    return simulator->request(message);
}

void DriveFence::close() {
    const std::lock_guard<std::mutex> lock(driving);
    closed = true;
}

void DriveFence::stopDrive() {
    const std::lock_guard<std::mutex> lock(driving);
    if (!stopped) {
        stopped = true;
        static_cast<void>(simulator->request(stopCommand));
    }
}

std::string DriveFence::drive(const std::string& command, bool answered) {
    const std::lock_guard<std::mutex> lock(driving);
    const bool stop = command == stopCommand;
    if (closed && !stop) {
        return {};
    }
    stopped = stop;
    if (!answered) {
        simulator->send(command);
        return {};
    }
    return simulator->request(command);
}
