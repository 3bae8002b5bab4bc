#pragma once

#include "AbstractCleaningUnit.h"
#include "AbstractDustSensor.h"
#include "AbstractObstacleSensor.h"
#include "DeviceComponent.h"

#include <gmock/gmock.h>

class MockDeviceComponent : public DeviceComponent {
public:
    MOCK_METHOD(bool, isOn, (), (const, override));
    MOCK_METHOD(void, turnOn, (), (override));
    MOCK_METHOD(void, turnOff, (), (override));
};

class MockCleaningUnit : public AbstractCleaningUnit {
public:
    MOCK_METHOD(bool, isOn, (), (const, override));
    MOCK_METHOD(void, turnOn, (), (override));
    MOCK_METHOD(void, turnOff, (), (override));
    MOCK_METHOD(void, clean, (bool), (override));
    MOCK_METHOD(void, boostMode, (), (override));
    MOCK_METHOD(void, normalMode, (), (override));
};

class MockDustSensor : public AbstractDustSensor {
public:
    MOCK_METHOD(bool, isOn, (), (const, override));
    MOCK_METHOD(void, turnOn, (), (override));
    MOCK_METHOD(void, turnOff, (), (override));
    MOCK_METHOD(bool, findDust, (), (override));
};

class MockObstacleSensor : public AbstractObstacleSensor {
public:
    MOCK_METHOD(bool, isOn, (), (const, override));
    MOCK_METHOD(void, turnOn, (), (override));
    MOCK_METHOD(void, turnOff, (), (override));
    MOCK_METHOD(ObstacleReading, findObstacle, (), (override));
};
