#pragma once

#include "DeviceComponent.h"

#include <cstdint>

// The sweeping unit: one cleaning step at a time, with boost or normal suction.
class AbstractCleaningUnit : public DeviceComponent {
public:
    ~AbstractCleaningUnit() override = default;

    // One cleaning step; `dust` selects boost suction. Cleans nothing while off.
    virtual void clean(bool dust) = 0;
    virtual void boostMode() = 0;
    virtual void normalMode() = 0;

protected:
    std::int32_t power = 0;
};
