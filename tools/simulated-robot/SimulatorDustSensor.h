#pragma once

#include "AbstractDustSensor.h"
#include "AbstractNetwork.h"

#include <memory>

// Asks the simulator whether there is dust under the robot, with one
// "FIND_DUST" request a query ("DUST 1" means dust; any other reply, none),
// and reports each query on std::cout like the library's dust sensor.
// Answers false, without asking, while off. Switching writes nothing. A
// query blocks up to 2 s while the simulator does not answer.
class SimulatorDustSensor : public AbstractDustSensor {
public:
    // Throws std::invalid_argument when the network is empty.
    explicit SimulatorDustSensor(std::shared_ptr<AbstractNetwork> simulator);

    bool isOn() const override;
    void turnOn() override;
    void turnOff() override;
    bool findDust() override;

private:
    std::shared_ptr<AbstractNetwork> simulator;
};
