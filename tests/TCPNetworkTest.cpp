#include "TCPNetwork.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

TEST(TCPNetwork, AnswersEveryRequestWithTheEmptyString) {
    const std::shared_ptr<AbstractNetwork> network = std::make_shared<TCPNetwork>("", 0);
    network->send("MOVE");
    network->connect();
    network->connect();
    for (const char* message : {"FIND_OBSTACLE", "", "anything else"}) {
        EXPECT_EQ(network->request(message), "");
    }
}

} // namespace
