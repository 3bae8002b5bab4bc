#include "SimulatorNetwork.h"

#include "FakeSimulator.h"
#include "SimulatorClient.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;
using Payloads = std::vector<std::string>;

TEST(SimulatorNetwork, RequestReturnsTheSimulatorsReplyAndSendOnlyQueues) {
    FakeSimulator simulator{FakeSimulator::replyWith("OBSTACLE 1 0 0 1\r\n")};
    SimulatorNetwork network(std::make_shared<SimulatorClient>("127.0.0.1", simulator.port()));
    network.connect();
    EXPECT_EQ(network.request("FIND_OBSTACLE"), "OBSTACLE 1 0 0 1");
    network.send("SWEEPER_ON");
    ASSERT_TRUE(simulator.waitForDatagrams(2, milliseconds(5000)));
    EXPECT_EQ(simulator.payloads(), (Payloads{"FIND_OBSTACLE\n", "SWEEPER_ON\n"}));
}

TEST(SimulatorNetwork, RefusesAnEmptyClient) {
    EXPECT_THROW(SimulatorNetwork{nullptr}, std::invalid_argument);
}

} // namespace
