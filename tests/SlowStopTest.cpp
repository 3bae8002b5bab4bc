#include "CleaningController.h"
#include "CompletionSignal.h"
#include "RecordingCollaborators.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

// A stop whose switching off takes longer than the loop's sleep: the loop
// wakes while the stop is still under way and must wind down after it, never
// begin another pass.
TEST(SlowStop, LetsTheLoopBeginNoIterationOnceItHasBegun) {
    RecordingRig rig;
    const auto controller = rig.makeController();
    auto slowOff = std::make_shared<std::atomic<bool>>(false);
    auto never = std::make_shared<CompletionSignal>();
    // A device that takes its time, not a wait for anything of the loop's.
    rig.log->onCall = [slowOff, never](const std::string& call) {
        if (call == "power.allTurnOff" && slowOff->exchange(false)) {
            never->waitFor(2500ms);
        }
    };
    controller->run();
    ASSERT_TRUE(rig.log->waitFor("drive.moveForward"));
    *slowOff = true;
    controller->stop(); // 2.5 s; the loop's sleep ends after 1 s
    ASSERT_TRUE(controller->waitUntilIdle(10s));

    std::vector<std::string> afterStop;
    bool stopped = false;
    for (const std::string& call : rig.log->snapshot()) {
        stopped = stopped || call == "power.allTurnOff";
        if (stopped) {
            afterStop.push_back(call);
        }
    }
    EXPECT_THAT(afterStop,
                ElementsAre("power.allTurnOff", "sweeping.turnOff", "drive.stop", "dust.turnOff"));
    EXPECT_EQ(rig.log->count("obstacle.findObstacle"), 1U);
}

} // namespace
