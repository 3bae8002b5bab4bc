#pragma once

#include "AbstractNetwork.h"
#include "DustSensor.h"

#include <memory>

// The library's dust sensor, switched as it is, that asks the simulator
// whether there is dust under the robot: one "FIND_DUST" request a query
// ("DUST 1" means dust; any other reply, none), each query reported on
// std::cout as the library's sensor reports it. Answers false, without
// asking, while off. Switching writes nothing. A query blocks up to 2 s while
// the simulator does not answer.
class SimulatorDustSensor : public DustSensor {
public:
    // Throws std::invalid_argument when the network is empty.
    explicit SimulatorDustSensor(std::shared_ptr<AbstractNetwork> simulator);

    bool findDust() override;

private:
    std::shared_ptr<AbstractNetwork> simulator;
};
