#include "CleaningController.h"
#include "RecordingCollaborators.h"

#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

std::string whatOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    }
}

class LastFailure : public ::testing::Test {
protected:
    RecordingRig rig;
    std::shared_ptr<CleaningController> controller = rig.makeController();

    void TearDown() override { EXPECT_TRUE(controller->waitUntilIdle(10s)); }
};

TEST_F(LastFailure, IsTheExceptionThatEndedTheLoopUntilTheNextRun) {
    EXPECT_FALSE(controller->lastFailure());
    rig.obstacle->failing = true;
    controller->run();
    ASSERT_TRUE(controller->waitUntilIdle(5s));
    const std::exception_ptr failure = controller->lastFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(whatOf(failure), "sensor broken");
    EXPECT_FALSE(controller->isCleaning());

    rig.obstacle->failing = false;
    controller->run();
    EXPECT_FALSE(controller->lastFailure());
    ASSERT_TRUE(rig.log->waitFor("obstacle.findObstacle", 3));
    controller->stop();
    ASSERT_TRUE(controller->waitUntilIdle(5s));
    EXPECT_FALSE(controller->lastFailure()) << "a loop that was stopped did not fail";
}

TEST_F(LastFailure, StaysEmptyWhenTheLoopStopsByItself) {
    rig.obstacle->next = [] {
        return ObstacleReading{1, 1, 1, 1};
    };
    controller->run();
    ASSERT_TRUE(controller->waitUntilIdle(5s));
    EXPECT_FALSE(controller->lastFailure());
}

} // namespace
