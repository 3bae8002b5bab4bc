#pragma once

#include "AbstractCleaningController.h"
#include "AbstractCleaningUnit.h"
#include "AbstractDevicePowerManager.h"
#include "AbstractDriveController.h"
#include "AbstractDustSensor.h"
#include "AbstractObstacleSensor.h"
#include "AbstractSweepingController.h"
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

class MockDriveController : public AbstractDriveController {
public:
    MOCK_METHOD(void, avoid, (const ObstacleReading&), (override));
    MOCK_METHOD(void, moveForward, (), (override));
    MOCK_METHOD(void, stop, (), (override));
};

class MockSweepingController : public AbstractSweepingController {
public:
    MOCK_METHOD(void, turnOn, (), (override));
    MOCK_METHOD(void, turnOff, (), (override));
    MOCK_METHOD(bool, isOn, (), (const, override));
    MOCK_METHOD(void, clean, (bool), (override));
};

class MockDevicePowerManager : public AbstractDevicePowerManager {
public:
    MOCK_METHOD(void, allTurnOn, (), (override));
    MOCK_METHOD(void, allTurnOff, (), (override));
};

class MockCleaningController : public AbstractCleaningController {
public:
    MOCK_METHOD(void, run, (), (override));
    MOCK_METHOD(void, stop, (), (override));
    MOCK_METHOD(void, turnOnDeviceComponents, (), (override));
    MOCK_METHOD(void, turnOffDeviceComponents, (), (override));
    MOCK_METHOD(bool, isCleaning, (), (const, override));
};
