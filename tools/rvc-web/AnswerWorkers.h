// SPDX-License-Identifier: MIT
#pragma once

#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <memory>
#include <vector>

// The threads that make the answers: two shared by every answer that does
// not wait for a robot, and one for each robot's commands, which run there
// one after another in the order they came. A robot that takes its time
// holds up only the commands to itself; its state and every page are
// answered meanwhile.
//
// executor() may be called from any thread until stop(), which abandons
// the work not yet begun (a queue of commands to a robot that takes its
// time would hold up the program's end), waits for the work under way and
// joins every thread; the destructor stops too.
class AnswerWorkers {
public:
    // Lane 0 is the shared one; lane N + 1 robot N's commands.
    explicit AnswerWorkers(std::size_t robots);
    virtual ~AnswerWorkers();
    AnswerWorkers(const AnswerWorkers&) = delete;
    AnswerWorkers& operator=(const AnswerWorkers&) = delete;
    AnswerWorkers(AnswerWorkers&&) = delete;
    AnswerWorkers& operator=(AnswerWorkers&&) = delete;

    // Throws std::out_of_range for a lane beyond the last robot's.
    boost::asio::thread_pool::executor_type executor(std::size_t lane);
    void stop();

private:
    boost::asio::thread_pool shared{2};
    std::vector<std::unique_ptr<boost::asio::thread_pool>> robots;
};
