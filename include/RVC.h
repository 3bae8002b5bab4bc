#pragma once

#include "AbstractCleaningController.h"

#include <memory>

/// The robot as a host program sees it. It takes no lock and has no thread:
/// call it from one thread at a time. Each call waits only as long as the
/// controller's operation it makes (with CleaningController, powerOn() and
/// startCleaning() may wait for a loop thread's few wind-down calls; see
/// CleaningController.h). Exceptions from the controller reach the caller.
class RVC {
public:
    /// Throws std::invalid_argument ("RVC: cleaningController is null") when
    /// the controller is empty.
    explicit RVC(std::shared_ptr<AbstractCleaningController> cleaningController);
    RVC(const RVC&) = delete;
    RVC& operator=(const RVC&) = delete;

    /// Switches the managed components on; does nothing when already on.
    void powerOn();
    /// Stops cleaning and switches the components off; does nothing when off.
    void powerOff();
    /// Starts the cleaning loop; does nothing while the robot is off.
    void startCleaning();
    /// Stops cleaning and switches the components off, whatever the power
    /// state. Components stay off until powerOff() and powerOn().
    void stopCleaning();
    /// True between powerOn() and powerOff().
    bool isOn() const;

private:
    bool on = false;
    std::shared_ptr<AbstractCleaningController> cleaningController;
};
