#pragma once

#include "AbstractNetwork.h"
#include "SweepingUnit.h"

#include <memory>
#include <mutex>

/// The sweeping unit of the simulated robot: SweepingUnit, whose every switch
/// is also reported to the simulator by one request on the unit's network,
/// "SWEEPER_ON" or "SWEEPER_OFF" (also when the unit was already in that
/// state). A switch on that goes unanswered is asked for again, three
/// requests at most; the replies are not read further. Its cleaning steps are SweepingUnit's: lines
/// on standard output, nothing sent.
///
/// The power manager (on the host's thread) and the cleaning loop (on its
/// own) may switch the unit at the same moment: a lock keeps each switch
/// together with its request, so the simulator ends in the state the unit is
/// in. A switch blocks as long as the network's request() (three of them
/// when switching on): up to 2 s (6 s) on a SimulatorNetwork whose
/// simulator does not answer, and meanwhile a switch
/// from another thread waits for it. Exceptions from the network pass
/// through; nothing else throws.
///
/// Open to derived classes: turnOn() and turnOff() switch SweepingUnit's
/// state and then send their request, under the lock.
class SimulatorSweepingUnit : public SweepingUnit {
public:
    /// A unit on `simulator`. Throws std::invalid_argument
    /// ("SimulatorSweepingUnit: simulator is null") when it is empty.
    explicit SimulatorSweepingUnit(std::shared_ptr<AbstractNetwork> simulator);

    /// Switches on, then requests "SWEEPER_ON" until it is answered, three
    /// times at most.
    void turnOn() override;
    /// Switches off, then requests "SWEEPER_OFF".
    void turnOff() override;

private:
    std::shared_ptr<AbstractNetwork> simulator;
    std::mutex switching;
};
