#include "DevicePowerManager.h"
#include "Mocks.h"
#include "SweepingController.h"

#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::InSequence;
using ::testing::Return;
using ::testing::StrictMock;

namespace {

TEST(SweepingController, PassesEachCallToTheUnitAndNeverPicksAMode) {
    auto unit = std::make_shared<StrictMock<MockCleaningUnit>>(); // boostMode/normalMode fail
    SweepingController controller(unit);
    {
        InSequence order;
        EXPECT_CALL(*unit, turnOn());
        EXPECT_CALL(*unit, isOn()).WillOnce(Return(true));
        EXPECT_CALL(*unit, clean(true));
        EXPECT_CALL(*unit, clean(false));
        EXPECT_CALL(*unit, turnOff());
        EXPECT_CALL(*unit, isOn()).WillOnce(Return(false));
    }

    controller.turnOn();
    EXPECT_TRUE(controller.isOn());
    controller.clean(true);
    controller.clean(false);
    controller.turnOff();
    EXPECT_FALSE(controller.isOn());
}

TEST(DevicePowerManager, SwitchesEntriesInIndexOrderBothWaysAndSkipsEmptyOnes) {
    auto first = std::make_shared<StrictMock<MockDeviceComponent>>();
    auto third = std::make_shared<StrictMock<MockDeviceComponent>>();
    {
        InSequence order;
        EXPECT_CALL(*first, turnOn());
        EXPECT_CALL(*third, turnOn());
        EXPECT_CALL(*first, turnOn());
        EXPECT_CALL(*third, turnOn());
        EXPECT_CALL(*first, turnOff());
        EXPECT_CALL(*third, turnOff());
    }
    DevicePowerManager manager({first, nullptr, third});

    manager.allTurnOn();
    manager.allTurnOn(); // no memory of the last switch: told to turn on again
    manager.allTurnOff();
}

TEST(DevicePowerManager, WithOnlyEmptyEntriesDoesNothing) {
    DevicePowerManager manager({nullptr, nullptr, nullptr});
    manager.allTurnOn();
    manager.allTurnOff();
}

TEST(DevicePowerManager, KeepsItsComponentsAlive) {
    auto component = std::make_shared<StrictMock<MockDeviceComponent>>();
    EXPECT_CALL(*component, turnOn());
    const std::weak_ptr<MockDeviceComponent> watch = component;
    DevicePowerManager manager({component, nullptr, nullptr});
    component.reset();

    ASSERT_FALSE(watch.expired());
    manager.allTurnOn();
}

TEST(DevicePowerManager, StopsTheWalkWhenAComponentThrows) {
    auto failing = std::make_shared<StrictMock<MockDeviceComponent>>();
    auto next = std::make_shared<StrictMock<MockDeviceComponent>>(); // must not be reached
    EXPECT_CALL(*failing, turnOff()).WillOnce([] { throw std::runtime_error("broken"); });
    DevicePowerManager manager({failing, next, nullptr});

    EXPECT_THROW(manager.allTurnOff(), std::runtime_error);
}

} // namespace
