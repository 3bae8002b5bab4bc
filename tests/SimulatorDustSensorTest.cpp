#include "SimulatorDustSensor.h"

#include "ConsoleCapture.h"
#include "ScriptedNetwork.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct DustCase {
    std::string reply;
    bool dust;
    std::string line;
};

TEST(SimulatorDustSensor, AsksTheSimulatorOnlyWhileOn) {
    const DustCase cases[] = {
        {"DUST 1", true, "[SimulatorDustSensor] dust detected: true"},
        {"DUST 0", false, "[SimulatorDustSensor] dust detected: false"},
        {"", false, "[SimulatorDustSensor] dust detected: false"},
        {"ERROR unknown command", false, "[SimulatorDustSensor] dust detected: false"},
    };
    for (const DustCase& c : cases) {
        const auto network = std::make_shared<ScriptedNetwork>(c.reply);
        SimulatorDustSensor sensor(network);
        const ConsoleCapture console;
        EXPECT_FALSE(sensor.findDust());
        sensor.turnOn();
        EXPECT_EQ(sensor.findDust(), c.dust) << c.reply;
        sensor.turnOff();
        EXPECT_FALSE(sensor.isOn());
        EXPECT_EQ(network->calls(), std::vector<std::string>{"network.request FIND_DUST"});
        EXPECT_EQ(console.lines(),
                  (std::vector<std::string>{"[SimulatorDustSensor] cannot find dust: power off",
                                            c.line}));
    }
}

} // namespace
