#pragma once

#include "DeviceComponent.h"

#include <cstdint>

/// The sweeping unit: one cleaning step at a time, with boost or normal suction.
///
/// Switching (isOn(), turnOn(), turnOff()) is safe from any thread; the other
/// operations are called from one thread at a time (the cleaning loop's).
class AbstractCleaningUnit : public DeviceComponent {
public:
    ~AbstractCleaningUnit() override = default;

    /// One cleaning step; `dust` selects boost suction. Cleans nothing while off.
    virtual void clean(bool dust) = 0;
    /// Selects the strong suction, for a spot with dust.
    virtual void boostMode() = 0;
    /// Selects the ordinary suction.
    virtual void normalMode() = 0;

protected:
    /// The suction the next cleaning step uses, set by the mode selections.
    std::int32_t power = 0;
};
