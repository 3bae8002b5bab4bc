#pragma once

#include "AbstractCleaningUnit.h"
#include "AbstractNetwork.h"

#include <memory>
#include <mutex>

// The sweeping unit of the simulated robot: the wrapped unit (the library's
// SweepingUnit) keeps the power state and the suction and writes the console
// lines; every switch is also reported to the simulator, "SWEEPER_ON" or
// "SWEEPER_OFF", by request. The power manager and the cleaning loop may
// switch at the same moment from two threads; a lock keeps each switch and its
// report together, so the simulator ends in the state the unit is in. A switch
// blocks up to 2 s while the simulator does not answer.
class SimulatorSweepingUnit final : public AbstractCleaningUnit {
public:
    // Throws std::invalid_argument when either is empty.
    SimulatorSweepingUnit(std::shared_ptr<AbstractCleaningUnit> unit,
                          std::shared_ptr<AbstractNetwork> simulator);

    bool isOn() const override;
    void turnOn() override;
    void turnOff() override;
    void clean(bool dust) override;
    void boostMode() override;
    void normalMode() override;

private:
    std::shared_ptr<AbstractCleaningUnit> unit;
    std::shared_ptr<AbstractNetwork> simulator;
    std::mutex switching;
};
