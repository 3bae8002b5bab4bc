#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

// The kernel's part of a fleet's exchanges with its rooms, without the
// robots: bare UDP round trips on loopback, each a short request and its
// echo. Each runs in a child process of the benchmark, which blocks SIGTERM
// first, prints "ready" once set up and "done" once every round trip is
// made, then waits for SIGTERM. 0 on success, 1 when a socket cannot be set
// up or a round trip fails.

// The round trips as the robots make them: a thread per robot, each with a
// socket of its own and a room socket of its own, each making its share of
// the `count` round trips in a row once a second, for `seconds`, at the
// moment its loop began (`phases`, one a robot, from the first robot's; the
// robots of a fleet started together keep close together); one thread
// answers every room socket through epoll.
int udpFloorAsTheRobots(std::size_t count, double seconds,
                        const std::vector<std::chrono::microseconds>& phases);

// The same round trips from one thread to one answering thread, a share
// every 10 ms back to back: the cheapest way to make them, shown beside.
int udpFloorInBursts(std::size_t count, double seconds);
