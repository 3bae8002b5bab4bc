#pragma once

#include "AbstractDustSensor.h"
#include "AbstractNetwork.h"

#include <memory>

/// A dust sensor that answers a reading fixed at construction.
///
/// Built on a network it reads no dust; it never calls its network, and an
/// empty one is accepted. Each query prints one line on standard output:
/// "[DustSensor] dust detected: true" or "... false" while on, "[DustSensor]
/// cannot find dust: power off" (and the answer false) while off. Switching
/// prints nothing. Nothing throws.
///
/// Open to derived classes: findDust() asks the sensor's own isOn(), and the
/// protected `on` and `dust` are what it then uses.
class DustSensor : public AbstractDustSensor {
public:
    /// A sensor on `network`, which may be empty; it reads no dust.
    explicit DustSensor(std::shared_ptr<AbstractNetwork> network);
    /// A sensor that reads `dust` whenever it is on.
    explicit DustSensor(bool dust);

    bool isOn() const override;
    void turnOn() override;
    void turnOff() override;
    bool findDust() override;

private:
    std::shared_ptr<AbstractNetwork> network;
};
