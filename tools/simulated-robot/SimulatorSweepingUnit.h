#pragma once

#include "AbstractNetwork.h"
#include "SweepingUnit.h"

#include <memory>
#include <mutex>

// The sweeping unit of the simulated robot: the library's SweepingUnit, whose
// every switch is also reported to the simulator, "SWEEPER_ON" or
// "SWEEPER_OFF", by request. The power manager and the cleaning loop may
// switch at the same moment from two threads; a lock keeps each switch and its
// report together, so the simulator ends in the state the unit is in. A switch
// blocks up to 2 s while the simulator does not answer.
class SimulatorSweepingUnit : public SweepingUnit {
public:
    // Throws std::invalid_argument when the simulator is empty.
    explicit SimulatorSweepingUnit(std::shared_ptr<AbstractNetwork> simulator);

    void turnOn() override;
    void turnOff() override;

private:
    std::shared_ptr<AbstractNetwork> simulator;
    std::mutex switching;
};
