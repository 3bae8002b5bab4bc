#pragma once

/// Runs cleaning in the background and switches the managed components.
///
/// The robot (`RVC`) drives its controller through this interface; a host may
/// give it a controller of its own. Implementations say which thread may call
/// them; `CleaningController` wants one host thread at a time.
class AbstractCleaningController {
public:
    virtual ~AbstractCleaningController() = default;

    /// Starts cleaning in the background and returns at once.
    virtual void run() = 0;
    /// Switches the managed components off and ends cleaning; does not wait.
    virtual void stop() = 0;
    /// Switches the managed components on (cleaning unit, dust sensor,
    /// obstacle sensor); starts no cleaning.
    virtual void turnOnDeviceComponents() = 0;
    /// Switches the managed components off; does not end cleaning by itself.
    virtual void turnOffDeviceComponents() = 0;
    /// Whether cleaning is under way: from run() until stop(), or until the
    /// cleaning ends by itself.
    virtual bool isCleaning() const = 0;
};
