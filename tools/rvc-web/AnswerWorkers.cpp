// SPDX-License-Identifier: MIT
#include "AnswerWorkers.h"

// Gives lane 0 a shared pool and each robot a pool of one thread, which is what keeps a robot's
// commands in order.
AnswerWorkers::AnswerWorkers(std::size_t robots) {
    for (std::size_t robot = 0; robot < robots; ++robot) {
        this->robots.push_back(std::make_unique<boost::asio::thread_pool>(1));
    }
}

AnswerWorkers::~AnswerWorkers() {
    stop();
}

boost::asio::thread_pool::executor_type AnswerWorkers::executor(std::size_t lane) {
    return lane == 0 ? shared.get_executor() : robots.at(lane - 1)->get_executor();
}

void AnswerWorkers::stop() {
    shared.stop();
    for (const auto& robot : robots) {
        robot->stop();
    }
    // Joined only after every pool was told to stop, so none begins queued work while another is
    // waited for.
    shared.join();
    for (const auto& robot : robots) {
        robot->join();
    }
}
