#include "ScriptedNetwork.h"

#include "CompletionSignal.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

TEST(ScriptedNetwork, LogsEveryCallAndAnswersFromTheReplyOrTheResponder) {
    ScriptedNetwork network("OBSTACLE 1 0 0 0");
    network.connect();
    network.send("MOVE");
    EXPECT_EQ(network.request("FIND_OBSTACLE"), "OBSTACLE 1 0 0 0");
    network.setReply("OK");
    EXPECT_EQ(network.request("STATUS"), "OK");
    network.respondWith([count = 0](const std::string& request) mutable {
        return request + " " + std::to_string(++count);
    });
    EXPECT_EQ(network.request("A"), "A 1");
    EXPECT_EQ(network.request("B"), "B 2");
    EXPECT_THAT(network.calls(),
                ElementsAre("network.connect", "network.send MOVE", "network.request FIND_OBSTACLE",
                            "network.request STATUS", "network.request A", "network.request B"));
    EXPECT_EQ(network.mostRequestsAtOnce(), 1);
}

// The stress tests rely on the count of requests under way: two requests
// held inside the responder at once must show as two.
TEST(ScriptedNetwork, CountsRequestsUnderWayAtOnce) {
    ScriptedNetwork network;
    std::atomic<int> inside{0};
    CompletionSignal bothInside;
    network.respondWith([&](const std::string& /*request*/) {
        if (++inside == 2) {
            bothInside.raise();
        }
        return std::string(bothInside.waitFor(std::chrono::seconds(5)) ? "both" : "alone");
    });
    std::string first;
    std::thread other([&] { first = network.request("FIRST"); });
    const std::string second = network.request("SECOND");
    other.join();

    EXPECT_EQ(first, "both");
    EXPECT_EQ(second, "both");
    EXPECT_EQ(network.mostRequestsAtOnce(), 2);
    EXPECT_THAT(network.calls(),
                UnorderedElementsAre("network.request FIRST", "network.request SECOND"));
}

} // namespace
