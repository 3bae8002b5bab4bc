#pragma once

#include "AbstractDriveMotor.h"
#include "CallLog.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// A drive motor that logs each command, with the time it arrived, as
// "motor.moveForward", "motor.moveBackward", "motor.stop",
// "motor.rotateRight", "motor.rotateLeft".
class RecordingDriveMotor : public AbstractDriveMotor {
public:
    explicit RecordingDriveMotor(std::shared_ptr<CallLog> log = std::make_shared<CallLog>())
        : log(std::move(log)) {}

    void moveForward() override { log->add("motor.moveForward"); }
    void moveBackward() override { log->add("motor.moveBackward"); }
    void stop() override { log->add("motor.stop"); }
    void rotateRight() override { log->add("motor.rotateRight"); }
    void rotateLeft() override { log->add("motor.rotateLeft"); }

    std::vector<std::string> calls() const { return log->snapshot(); }
    const std::shared_ptr<CallLog>& callLog() const { return log; }

private:
    const std::shared_ptr<CallLog> log;
};
