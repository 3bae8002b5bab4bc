// SPDX-License-Identifier: MIT
#include "ShownStatus.h"

namespace {

// Driving on its own: a robot charging on its dock mid-run shows that leg.
bool sweepsAsItDrives(const RobotStatus& status) {
    return RobotStatus::drives(status.activity) && !status.leg;
}

} // namespace

RobotStatus ShownStatus::shown(const RobotStatus& status, Clock::time_point now) {
    if (!sweepsAsItDrives(status) || status.suction != 0) {
        sweeperOffSince.reset();
        lastShown = status;
        return status;
    }
    if (!sweeperOffSince) {
        sweeperOffSince = now;
    }
    if (!lastShown || now - *sweeperOffSince >= sweeperGap) {
        lastShown = status;
        return status;
    }
    if (!sweepsAsItDrives(*lastShown)) {
        // The run has not swept yet: the state before it, for a moment more.
        return *lastShown;
    }
    RobotStatus held = status;
    held.suction = lastShown->suction;
    lastShown = held;
    return held;
}
