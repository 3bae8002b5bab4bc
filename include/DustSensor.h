#pragma once

#include "AbstractDustSensor.h"
#include "AbstractNetwork.h"

#include <memory>

// Answers a reading fixed at construction (no dust when built on a network)
// and reports each query on std::cout; answers false while off. It never
// calls its network; an empty one is accepted.
class DustSensor : public AbstractDustSensor {
public:
    explicit DustSensor(std::shared_ptr<AbstractNetwork> network);
    explicit DustSensor(bool dust);

    bool isOn() const override;
    void turnOn() override;
    void turnOff() override;
    bool findDust() override;

private:
    std::shared_ptr<AbstractNetwork> network;
};
