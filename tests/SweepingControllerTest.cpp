#include "SweepingController.h"

#include "Mocks.h"

#include <memory>
#include <stdexcept>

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

} // namespace
