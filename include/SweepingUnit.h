#pragma once

#include "AbstractCleaningUnit.h"
#include "AbstractNetwork.h"

#include <memory>

// Sweeps with suction 100 in boost mode and 50 in normal mode, and reports
// each mode selection and cleaning step on std::cout. It cleans nothing while
// off. It holds its network but never calls it; an empty one is accepted.
class SweepingUnit : public AbstractCleaningUnit {
public:
    explicit SweepingUnit(std::shared_ptr<AbstractNetwork> network);

    bool isOn() const override;
    void turnOn() override;
    void turnOff() override;
    // Selects boost mode when `boost` is true, normal mode otherwise, then
    // cleans with that power.
    void clean(bool boost) override;
    void boostMode() override;
    void normalMode() override;

private:
    std::shared_ptr<AbstractNetwork> network;
};
