/*
 * Checks what the three device interfaces start out with and what the two sensor interfaces' own
 * switch bodies do. Small probe subclasses make the abstract classes constructible: the sensor
 * probes forward their switches to the base bodies, while the cleaning unit's are empty and it
 * only reads inherited state. One test reads freshly built probes, the other switches the sensors
 * while console output is captured, so it checks state and printed text together.
 */
#include "AbstractCleaningUnit.h"
#include "AbstractDustSensor.h"
#include "AbstractObstacleSensor.h"
#include "ConsoleCapture.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

// Exposes the state that the device interfaces share, and calls the bodies
// that the two sensor interfaces give their switches.
class InterfaceProbe : public AbstractCleaningUnit {
public:
    bool isOn() const override { return on; }
    void turnOn() override {}
    void turnOff() override {}
    void clean(bool) override {}
    void boostMode() override {}
    void normalMode() override {}
    std::int32_t powerLevel() const { return power; }
};

class DustProbe : public AbstractDustSensor {
public:
    // The qualified name runs the base body; a plain isOn() would dispatch back to this override
    // and recurse without end.
    bool isOn() const override { return AbstractDustSensor::isOn(); }
    void turnOn() override { AbstractDustSensor::turnOn(); }
    void turnOff() override { AbstractDustSensor::turnOff(); }
    bool findDust() override { return dust; }
};

class ObstacleProbe : public AbstractObstacleSensor {
public:
    bool isOn() const override { return AbstractObstacleSensor::isOn(); }
    void turnOn() override { AbstractObstacleSensor::turnOn(); }
    void turnOff() override { AbstractObstacleSensor::turnOff(); }
    ObstacleReading findObstacle() override { return obstacles; }
};

TEST(DeviceInterfaces, StartOffWithZeroPowerNoDustAndNoObstacles) {
    InterfaceProbe unit;
    DustProbe dust;
    ObstacleProbe obstacle;
    EXPECT_FALSE(unit.isOn());
    EXPECT_FALSE(dust.isOn());
    EXPECT_FALSE(obstacle.isOn());
    EXPECT_EQ(unit.powerLevel(), 0);
    EXPECT_FALSE(dust.findDust());
    EXPECT_EQ(obstacle.findObstacle(), (ObstacleReading{0, 0, 0, 0}));
}

TEST(DeviceInterfaces, ObstacleSensorSwitchBodiesReportAndDustSensorBodiesAreSilent) {
    const ConsoleCapture console;
    DustProbe dust;
    ObstacleProbe obstacle;

    dust.turnOn();
    EXPECT_TRUE(dust.isOn());
    dust.turnOff();
    EXPECT_FALSE(dust.isOn());
    // Has to come before the obstacle sensor is switched, because the captured text accumulates,
    // as the last expectation shows.
    EXPECT_EQ(console.text(), "");

    obstacle.turnOn();
    EXPECT_TRUE(obstacle.isOn());
    EXPECT_EQ(console.text(), "[ObstacleSensor] turn on\n");
    obstacle.turnOff();
    EXPECT_FALSE(obstacle.isOn());
    EXPECT_EQ(console.text(), "[ObstacleSensor] turn on\n[ObstacleSensor] turn off\n");
}

} // namespace
