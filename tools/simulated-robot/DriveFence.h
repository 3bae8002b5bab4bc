#pragma once

#include "AbstractNetwork.h"

#include <memory>
#include <mutex>
#include <string>

// The devices' way to the simulator, which sees to it that the last drive
// command the simulator gets is STOP however the robot ends: it notes
// whether the last drive command that went through was STOP, and once
// closed it lets no drive command but STOP through (it answers the others
// with "" at once), so that a loop thread still under way cannot move the
// robot after its host let it go. Thread-safe when the network it wraps is.
class DriveFence : public AbstractNetwork {
public:
    // Throws std::invalid_argument when the network is empty.
    explicit DriveFence(std::shared_ptr<AbstractNetwork> simulator);

    void connect() override;
    void send(const std::string& message) override;
    std::string request(const std::string& message) override;

    // From now on only STOP passes among the drive commands.
    void close();
    // Tells the drive to stop unless STOP was the last drive command that
    // went through; blocks for a drive exchange under way, then for its own.
    void stopDrive();

private:
    std::string drive(const std::string& command, bool answered);

    std::shared_ptr<AbstractNetwork> simulator;
    // Held through each drive exchange, so that the drive commands reach the
    // simulator in the order they were let through.
    std::mutex driving;
    bool closed = false;
    bool stopped = true;
};
