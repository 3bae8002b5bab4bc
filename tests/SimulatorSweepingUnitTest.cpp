#include "SimulatorSweepingUnit.h"

#include "ConsoleCapture.h"
#include "ConsoleJournal.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

TEST(SimulatorSweepingUnit, ReportsEverySwitchToTheSimulator) {
    const ConsoleCapture console;
    const ConsoleJournal journal(console);
    SimulatorSweepingUnit sweeper(journal.network);
    sweeper.clean(false);
    sweeper.turnOn();
    EXPECT_TRUE(sweeper.isOn());
    sweeper.clean(true);
    sweeper.turnOff();
    EXPECT_FALSE(sweeper.isOn());
    sweeper.turnOff();
    EXPECT_EQ(
        journal.log->snapshot(),
        (Calls{"console [SweepingUnit] cannot clean: power off", "network.request SWEEPER_ON",
               "console [SweepingUnit] boost mode", "console [SweepingUnit] clean with power 100",
               "network.request SWEEPER_OFF", "network.request SWEEPER_OFF"}));
}

TEST(SimulatorSweepingUnit, RefusesAnEmptySimulator) {
    EXPECT_THROW(SimulatorSweepingUnit{nullptr}, std::invalid_argument);
}

} // namespace
