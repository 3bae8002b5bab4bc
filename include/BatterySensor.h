// SPDX-License-Identifier: MIT
#pragma once

#include "AbstractBatterySensor.h"
#include "AbstractNetwork.h"

#include <memory>
#include <optional>

/// A battery sensor that asks its network.
///
/// It sends one "BATTERY" request per query and blocks as long as the
/// network's `request` does. A reply is the word "BATTERY", the charge left,
/// the full charge and 1 or 0 for charging, read as formatted stream input;
/// anything after them is ignored. A reply that does not read that way, or
/// whose charge lies outside 0 to the full charge, is an unknown reading.
/// While off, or without a network, it reads nothing and sends nothing.
/// Switching prints nothing. Exceptions from the network pass through;
/// nothing else throws.
class BatterySensor : public AbstractBatterySensor {
public:
    /// A sensor that asks `network`; an empty network reads nothing.
    explicit BatterySensor(std::shared_ptr<AbstractNetwork> network);

    bool isOn() const override;
    void turnOn() override;
    void turnOff() override;
    std::optional<BatteryReading> findBattery() override;

private:
    std::shared_ptr<AbstractNetwork> network;
};
