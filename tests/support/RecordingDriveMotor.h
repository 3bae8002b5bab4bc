#pragma once

#include "AbstractDriveMotor.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

// A drive motor that records each command with the time it arrived.
class RecordingDriveMotor final : public AbstractDriveMotor {
public:
    struct Call {
        std::string name;
        std::chrono::steady_clock::time_point at;
    };

    void moveForward() override { record("moveForward"); }
    void moveBackward() override { record("moveBackward"); }
    void stop() override { record("stop"); }
    void rotateRight() override { record("rotateRight"); }
    void rotateLeft() override { record("rotateLeft"); }

    std::vector<Call> calls() const {
        const std::lock_guard<std::mutex> lock(mutex);
        return log;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const Call& call : calls()) {
            result.push_back(call.name);
        }
        return result;
    }

private:
    void record(const char* name) {
        const std::lock_guard<std::mutex> lock(mutex);
        log.push_back({name, std::chrono::steady_clock::now()});
    }

    mutable std::mutex mutex;
    std::vector<Call> log;
};
