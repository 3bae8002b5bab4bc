#pragma once

#include "AbstractCleaningUnit.h"
#include "AbstractSweepingController.h"

#include <memory>

/// Passes switching and cleaning steps to one cleaning unit; its on/off state
/// is the unit's own.
///
/// It adds no state and no lock: it is as thread-safe as its unit, and
/// exceptions from the unit pass through.
class SweepingController : public AbstractSweepingController {
public:
    /// Drives `cleaner`. Throws std::invalid_argument when the unit is empty.
    explicit SweepingController(std::shared_ptr<AbstractCleaningUnit> cleaner);

    void turnOn() override;
    void turnOff() override;
    bool isOn() const override;
    void clean(bool dust) override;

private:
    std::shared_ptr<AbstractCleaningUnit> cleaner;
};
