#include "DustSensor.h"

#include "ConsoleCapture.h"
#include "ScriptedNetwork.h"
#include "TCPNetwork.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

struct DustCase {
    const char* name;
    std::function<std::shared_ptr<DustSensor>()> make;
    bool switchOn;
    const char* line;
    bool found;
    friend void PrintTo(const DustCase& c, std::ostream* out) { *out << c.name; }
};

class DustSensorTest : public ::testing::TestWithParam<DustCase> {};

TEST_P(DustSensorTest, AnswersItsFixedReadingWhileOnAndFalseWhileOff) {
    const DustCase& c = GetParam();
    const auto sensor = c.make();
    EXPECT_FALSE(sensor->isOn());
    if (c.switchOn) {
        sensor->turnOn();
    }
    const ConsoleCapture console;
    for (int query = 0; query < 2; ++query) {
        EXPECT_EQ(sensor->findDust(), c.found);
    }
    EXPECT_THAT(console.lines(), ElementsAre(c.line, c.line));
}

const char* const dustOff = "[DustSensor] cannot find dust: power off";
const char* const dustTrue = "[DustSensor] dust detected: true";
const char* const dustFalse = "[DustSensor] dust detected: false";

INSTANTIATE_TEST_SUITE_P(
    Readings, DustSensorTest,
    ::testing::Values(
        DustCase{"OnTcpNetwork",
                 [] { return std::make_shared<DustSensor>(std::make_shared<TCPNetwork>("", 0)); },
                 true, dustFalse, false},
        DustCase{"OnEmptyNetwork",
                 [] { return std::make_shared<DustSensor>(std::shared_ptr<AbstractNetwork>()); },
                 true, dustFalse, false},
        DustCase{"FixedTrueWhileOff", [] { return std::make_shared<DustSensor>(true); }, false,
                 dustOff, false},
        DustCase{"FixedTrueWhileOn", [] { return std::make_shared<DustSensor>(true); }, true,
                 dustTrue, true},
        DustCase{"FixedFalseWhileOn", [] { return std::make_shared<DustSensor>(false); }, true,
                 dustFalse, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DustSensor, SwitchingIsSilentAndOffAnswersFalseAgain) {
    DustSensor sensor(true);
    const ConsoleCapture console;
    sensor.turnOn();
    sensor.turnOff();
    EXPECT_EQ(console.text(), "");
    EXPECT_FALSE(sensor.findDust());
    EXPECT_THAT(console.lines(), ElementsAre(dustOff));
}

TEST(DustSensor, OnlyHoldsItsNetworkAndNeverCallsIt) {
    const ConsoleCapture console;
    const auto network = std::make_shared<ScriptedNetwork>("OBSTACLE 1 1 1 1");
    DustSensor dust(network);

    dust.turnOn();
    EXPECT_FALSE(dust.findDust());
    dust.turnOff();

    EXPECT_THAT(network->calls(), IsEmpty());
    EXPECT_EQ(network.use_count(), 2);
}

} // namespace
