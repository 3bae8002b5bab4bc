#pragma once

#include "AbstractNetwork.h"
#include "DustSensor.h"

#include <memory>

/// A dust sensor that asks the simulator whether there is dust under the
/// robot: one "FIND_DUST" request on its network a query; the reply "DUST 1"
/// means dust, any other reply (none, "DUST 0", an error) none. Each query
/// prints one line on standard output, "[SimulatorDustSensor] dust detected:
/// true" or "... false". While off it answers false without asking and prints
/// "[SimulatorDustSensor] cannot find dust: power off". Switching is
/// DustSensor's: it prints and sends nothing.
///
/// A query blocks as long as the network's request(): up to 2 s on a
/// SimulatorNetwork whose simulator does not answer. Call a query from one
/// thread at a time (the cleaning loop's); switching may come from another.
/// Exceptions from the network pass through; nothing else throws.
///
/// Open to derived classes: findDust() asks the sensor's own isOn() and keeps
/// its finding in the protected `dust`.
class SimulatorDustSensor : public DustSensor {
public:
    /// A sensor on `simulator`. Throws std::invalid_argument
    /// ("SimulatorDustSensor: simulator is null") when it is empty.
    explicit SimulatorDustSensor(std::shared_ptr<AbstractNetwork> simulator);

    /// Asks the simulator while on, as described above; false while off.
    bool findDust() override;

private:
    std::shared_ptr<AbstractNetwork> simulator;
};
