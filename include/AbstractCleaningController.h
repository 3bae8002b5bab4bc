#pragma once

// Runs cleaning in the background and switches the managed components.
class AbstractCleaningController {
public:
    virtual ~AbstractCleaningController() = default;

    // Starts cleaning in the background and returns at once.
    virtual void run() = 0;
    // Switches the managed components off and ends cleaning; does not wait.
    virtual void stop() = 0;
    virtual void turnOnDeviceComponents() = 0;
    virtual void turnOffDeviceComponents() = 0;
    virtual bool isCleaning() const = 0;
};
