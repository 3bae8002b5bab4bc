#pragma once

#include "AbstractCleaningUnit.h"
#include "AbstractNetwork.h"

#include <memory>

/// A cleaning unit that sweeps with suction 100 in boost mode and 50 in
/// normal mode and reports each step as one line on standard output.
///
/// The lines are "[SweepingUnit] boost mode", "[SweepingUnit] normal mode" and
/// "[SweepingUnit] clean with power 50" (or 100); while off a cleaning step
/// cleans nothing and prints "[SweepingUnit] cannot clean: power off".
/// Switching prints nothing. It holds its network but never calls it; an
/// empty one is accepted. Nothing throws.
///
/// Open to derived classes: clean() asks the unit's own isOn() and calls its
/// own boostMode() or normalMode(), and cleans with the protected `power`
/// those leave; `on` is protected too.
class SweepingUnit : public AbstractCleaningUnit {
public:
    /// A unit on `network`, which may be empty.
    explicit SweepingUnit(std::shared_ptr<AbstractNetwork> network);

    bool isOn() const override;
    void turnOn() override;
    void turnOff() override;
    /// Selects boost mode when `boost` is true, normal mode otherwise, then
    /// cleans with that power. While off it does neither.
    void clean(bool boost) override;
    void boostMode() override;
    void normalMode() override;

private:
    std::shared_ptr<AbstractNetwork> network;
};
