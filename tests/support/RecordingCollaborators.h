#pragma once

#include "AbstractDevicePowerManager.h"
#include "AbstractDriveController.h"
#include "AbstractDustSensor.h"
#include "AbstractObstacleSensor.h"
#include "AbstractSweepingController.h"
#include "CleaningController.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A number for the calling thread, never reused (unlike std::thread::id).
inline std::uint64_t threadSerial() {
    static std::atomic<std::uint64_t> next{1};
    thread_local const std::uint64_t serial = next.fetch_add(1);
    return serial;
}

// One log for all five collaborators of a cleaning controller, in call order,
// with the thread that made each call.
class CallLog final {
public:
    // Runs on the calling thread after each call is logged (set before run()).
    std::function<void(const std::string&)> onCall;

    void add(const std::string& call) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            calls.push_back(call);
            threads.push_back(threadSerial());
        }
        changed.notify_all();
        if (onCall) {
            onCall(call);
        }
    }

    std::vector<std::string> snapshot() const {
        const std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    // Waits until `call` has been logged `times` times in all.
    bool waitFor(const std::string& call, std::size_t times = 1,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] {
            return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call)) >= times;
        });
    }

    // True when the calls of the threads other than `host` come in one
    // unbroken block per thread: once a newer loop has made a call, no older
    // loop makes another.
    bool loopsTookTurns(std::uint64_t host = threadSerial()) const {
        const std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::uint64_t> finished;
        std::uint64_t current = 0;
        for (const auto& thread : threads) {
            if (thread == host || thread == current) {
                continue;
            }
            if (std::find(finished.begin(), finished.end(), thread) != finished.end()) {
                return false;
            }
            finished.push_back(current);
            current = thread;
        }
        return true;
    }

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;
    std::vector<std::uint64_t> threads;
};

class RecordingObstacleSensor final : public AbstractObstacleSensor {
public:
    explicit RecordingObstacleSensor(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
    bool isOn() const override { return on; }
    void turnOn() override { log->add("obstacle.turnOn"); }
    void turnOff() override { log->add("obstacle.turnOff"); }
    ObstacleReading findObstacle() override {
        log->add("obstacle.findObstacle");
        if (failing) {
            throw std::runtime_error("sensor broken");
        }
        return next ? next() : ObstacleReading{};
    }

    std::function<ObstacleReading()> next; // set before run()
    std::atomic<bool> failing{false};

private:
    std::shared_ptr<CallLog> log;
};

class RecordingDustSensor final : public AbstractDustSensor {
public:
    explicit RecordingDustSensor(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
    bool isOn() const override { return on; }
    void turnOn() override { log->add("dust.turnOn"); }
    void turnOff() override { log->add("dust.turnOff"); }
    bool findDust() override {
        log->add("dust.findDust");
        return answer;
    }

    bool answer = false; // set before run()

private:
    std::shared_ptr<CallLog> log;
};

class RecordingSweepingController final : public AbstractSweepingController {
public:
    explicit RecordingSweepingController(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
    void turnOn() override { log->add("sweeping.turnOn"); }
    void turnOff() override { log->add("sweeping.turnOff"); }
    bool isOn() const override {
        log->add("sweeping.isOn");
        return answer;
    }
    void clean(bool dust) override {
        log->add(dust ? "sweeping.clean(true)" : "sweeping.clean(false)");
    }

    bool answer = true; // set before run()

private:
    std::shared_ptr<CallLog> log;
};

class RecordingDriveController final : public AbstractDriveController {
public:
    explicit RecordingDriveController(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
    void avoid(const ObstacleReading& reading) override {
        std::string call = "drive.avoid";
        for (const auto side : reading) {
            call += " " + std::to_string(side);
        }
        log->add(call);
    }
    void moveForward() override { log->add("drive.moveForward"); }
    void stop() override { log->add("drive.stop"); }

private:
    std::shared_ptr<CallLog> log;
};

class RecordingPowerManager final : public AbstractDevicePowerManager {
public:
    explicit RecordingPowerManager(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
    void allTurnOn() override { log->add("power.allTurnOn"); }
    void allTurnOff() override { log->add("power.allTurnOff"); }

private:
    std::shared_ptr<CallLog> log;
};

// The five recording collaborators and a controller built on them.
struct RecordingRig {
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<RecordingDriveController> drive =
        std::make_shared<RecordingDriveController>(log);
    std::shared_ptr<RecordingSweepingController> sweeping =
        std::make_shared<RecordingSweepingController>(log);
    std::shared_ptr<RecordingPowerManager> power = std::make_shared<RecordingPowerManager>(log);
    std::shared_ptr<RecordingDustSensor> dust = std::make_shared<RecordingDustSensor>(log);
    std::shared_ptr<RecordingObstacleSensor> obstacle =
        std::make_shared<RecordingObstacleSensor>(log);

    std::shared_ptr<CleaningController> makeController() const {
        return std::make_shared<CleaningController>(drive, sweeping, power, dust, obstacle);
    }

    // Drops the rig's own references; the returned pointer expires once the
    // loop thread has let go of the collaborators too.
    std::weak_ptr<void> release() {
        std::weak_ptr<void> watch = obstacle;
        drive.reset();
        sweeping.reset();
        power.reset();
        dust.reset();
        obstacle.reset();
        return watch;
    }
};
