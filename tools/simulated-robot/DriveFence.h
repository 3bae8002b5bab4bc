#pragma once

#include "AbstractNetwork.h"

#include <memory>
#include <mutex>
#include <string>

// The devices' way to the simulator, which sees to it that nothing moves the
// robot or switches its sweeper on once its host powered it off or let it go,
// and that the last drive command the simulator gets is STOP however the
// robot ends. While closed it lets nothing through but STOP and SWEEPER_OFF
// (it answers the rest, readings too, with "" at once), so that a loop
// iteration still under way ends without another exchange of its own; it
// notes whether the last drive command that went through was STOP.
// Thread-safe when the network it wraps is.
class DriveFence : public AbstractNetwork {
public:
    // Throws std::invalid_argument when the network is empty.
    explicit DriveFence(std::shared_ptr<AbstractNetwork> simulator);

    void connect() override;
    void send(const std::string& message) override;
    std::string request(const std::string& message) override;

    // From now on only STOP and SWEEPER_OFF pass; open() lets all pass again.
    void close();
    void open();
    bool isOpen() const;
    // Tells the drive to stop unless STOP was the last drive command that
    // went through; blocks for a drive exchange under way, then for its own.
    void stopDrive();
    // The same through `other` and at once, sent without waiting for its
    // answer or for a drive exchange under way (whose command went out when
    // it began): for a simulator that no longer answers on the devices' way.
    void stopDriveThrough(AbstractNetwork& other);

private:
    bool letsThrough(const std::string& message) const;
    std::string drive(const std::string& command, bool answered);
    // Whether a STOP is due, noting it as the last drive command if it is.
    bool takeStop();

    std::shared_ptr<AbstractNetwork> simulator;
    // Held through each drive exchange, so that the drive commands reach the
    // simulator in the order they were let through.
    std::mutex driving;
    mutable std::mutex state; // guards the two flags, never held in an exchange
    bool closed = false;
    bool stopped = true;
};
