// SPDX-License-Identifier: MIT
#pragma once

#include "AbstractNetwork.h"
#include "AbstractWheelEncoder.h"
#include "DriveMotor.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

/// A drive motor that moves the simulated robot and knows whether each motion
/// happened, on a link that may lose or delay datagrams. Each motion is
/// reported as DriveMotor reports it (its line on standard output), then
/// requested with a number of its own ("MOVE_FORWARD 17"); the simulator
/// carries a number out once and answers "MOVED 17" or "BLOCKED 17", and the
/// same again (with " AGAIN") when the number comes a second time. So a motion
/// whose request or answer was lost is asked for again, up to three times, and
/// never carried out twice; one still unanswered after that is unknown until
/// lastMotion() finds it out. STOP moves nothing and goes out unnumbered.
///
/// A motion blocks for its requests: up to three of the network's waits (6 s
/// on a SimulatorNetwork whose simulator does not answer); so may lastMotion()
/// while the last motion is unknown. Thread-safe: one motion or question at a
/// time. Exceptions from the network pass through; nothing else throws but
/// the constructor.
class NumberedDriveMotor : public DriveMotor, public AbstractWheelEncoder {
public:
    /// A motor on `simulator`, numbering its motions from `firstNumber` on
    /// (a robot that follows another on the same simulator starts elsewhere,
    /// so that its first number is not the last one's). Throws
    /// std::invalid_argument ("NumberedDriveMotor: simulator is null") when
    /// the network is empty.
    NumberedDriveMotor(std::shared_ptr<AbstractNetwork> simulator, std::uint32_t firstNumber);
    /// The same, from a number the platform picks at random.
    explicit NumberedDriveMotor(std::shared_ptr<AbstractNetwork> simulator);

    void moveForward() override;
    void moveBackward() override;
    void stop() override;
    void rotateRight() override;
    void rotateLeft() override;

    Motion lastMotion() override;

private:
    void carryOut(const char* command);
    // Asks for the last motion until it is answered, three times at most.
    Motion ask();

    std::shared_ptr<AbstractNetwork> simulator;
    std::mutex mutex; // one motion at a time; guards what follows
    std::uint32_t nextNumber;
    std::string lastRequest; // the last motion with its number
    std::uint32_t lastNumber = 0;
    Motion outcome = Motion::moved;
};
