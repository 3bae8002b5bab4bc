/*
 * Checks that the manager passes each switch to its components in index order, steps over null
 * entries, shares ownership of the components and lets their exceptions through. Strict mocks
 * stand in for the devices, so a call without an expectation fails the test.
 */
#include "DevicePowerManager.h"

#include "Mocks.h"

#include <memory>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::InSequence;
using ::testing::StrictMock;

namespace {

TEST(DevicePowerManager, SwitchesEntriesInIndexOrderBothWaysAndSkipsEmptyOnes) {
    auto first = std::make_shared<StrictMock<MockDeviceComponent>>();
    auto third = std::make_shared<StrictMock<MockDeviceComponent>>();
    {
        // The sequence orders calls across both mocks; without it only the number of calls on each
        // mock would be checked.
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
    // A weak pointer does not count as an owner, so after the reset below only the manager can
    // keep the component alive.
    const std::weak_ptr<MockDeviceComponent> watch = component;
    DevicePowerManager manager({component, nullptr, nullptr});
    component.reset();

    ASSERT_FALSE(watch.expired());
    manager.allTurnOn();
}

TEST(DevicePowerManager, StopsTheWalkWhenAComponentThrows) {
    auto failing = std::make_shared<StrictMock<MockDeviceComponent>>();
    // It has no expectation, so if the walk went on after the exception, the strict mock would
    // report the call.
    auto next = std::make_shared<StrictMock<MockDeviceComponent>>(); // must not be reached
    EXPECT_CALL(*failing, turnOff()).WillOnce([] { throw std::runtime_error("broken"); });
    DevicePowerManager manager({failing, next, nullptr});

    EXPECT_THROW(manager.allTurnOff(), std::runtime_error);
}

} // namespace
