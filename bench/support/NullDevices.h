#pragma once

#include "AbstractCleaningUnit.h"
#include "AbstractDriveMotor.h"
#include "AbstractDustSensor.h"
#include "AbstractNetwork.h"
#include "AbstractObstacleSensor.h"
#include "ObstacleReading.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

// Devices that keep their power state and do nothing else: no console line,
// no network, no allocation. They let a benchmark see the cost of the
// control code alone. Defined out of line, so that the calls stay real calls.
// The shared doubles of support/ (ScriptedNetwork, RecordingDriveMotor) are
// no stand-in here: they log every call, which allocates and takes a lock on
// the measured path.

class NullDriveMotor : public AbstractDriveMotor {
public:
    void moveForward() override;
    void moveBackward() override;
    void stop() override;
    void rotateRight() override;
    void rotateLeft() override;
};

class NullCleaningUnit : public AbstractCleaningUnit {
public:
    bool isOn() const override;
    void turnOn() override;
    void turnOff() override;
    void clean(bool boost) override;
    void boostMode() override;
    void normalMode() override;
};

class NullDustSensor : public AbstractDustSensor {
public:
    explicit NullDustSensor(bool dust);

    bool isOn() const override;
    void turnOn() override;
    void turnOff() override;
    bool findDust() override;
};

// Reports a fixed reading while on.
class FixedObstacleSensor : public AbstractObstacleSensor {
public:
    explicit FixedObstacleSensor(const ObstacleReading& reading);

    bool isOn() const override;
    void turnOn() override;
    void turnOff() override;
    ObstacleReading findObstacle() override;
};

// Reports no obstacle and notes, at the start of every loop iteration (the
// loop asks it first), how many allocations the calling thread has made so
// far. Safe to read from another thread while the loop runs.
class IterationCountingSensor : public AbstractObstacleSensor {
public:
    static constexpr std::size_t capacity = 64;

    bool isOn() const override;
    void turnOn() override;
    void turnOff() override;
    ObstacleReading findObstacle() override;

    // Waits until `iterations` iterations have begun or the timeout passes;
    // true when they have.
    bool waitForIterations(std::size_t iterations, std::chrono::milliseconds timeout);
    std::size_t iterations() const;
    // Allocations of the loop thread from the start of `iteration` to the
    // start of the next one; both must have begun.
    std::uint64_t allocationsDuring(std::size_t iteration) const;

private:
    mutable std::mutex mutex;
    std::condition_variable progressed;
    std::array<std::uint64_t, capacity> allocationsAtStart{};
    std::size_t started = 0;
};

// Answers every request with the same text.
class FixedReplyNetwork : public AbstractNetwork {
public:
    explicit FixedReplyNetwork(std::string reply);

    void connect() override;
    void send(const std::string& message) override;
    std::string request(const std::string& message) override;

private:
    std::string reply;
};
