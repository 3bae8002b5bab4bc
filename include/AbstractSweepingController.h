#pragma once

/// The cleaning loop's handle on the cleaning unit.
class AbstractSweepingController {
public:
    virtual ~AbstractSweepingController() = default;

    /// Switches the cleaning unit on.
    virtual void turnOn() = 0;
    /// Switches the cleaning unit off.
    virtual void turnOff() = 0;
    /// Whether the cleaning unit is on.
    virtual bool isOn() const = 0;
    /// One cleaning step; `dust` selects boost suction.
    virtual void clean(bool dust) = 0;
};
