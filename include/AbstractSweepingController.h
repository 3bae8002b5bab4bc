#pragma once

// The cleaning loop's handle on the cleaning unit.
class AbstractSweepingController {
public:
    virtual ~AbstractSweepingController() = default;

    virtual void turnOn() = 0;
    virtual void turnOff() = 0;
    virtual bool isOn() const = 0;
    virtual void clean(bool dust) = 0;
};
