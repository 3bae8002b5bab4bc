#include "UdpFloor.h"

#include "EventDescriptor.h"
#include "FileDescriptor.h"
#include "UdpSocket.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <sys/epoll.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view request = "OBSTACLE FRONT ?\n";
constexpr auto replyWait = 2s;

sockaddr_in loopbackPort(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// SIGTERM is taken by sigwait() once the round trips are made; blocked
// before any thread starts, so that every thread inherits the mask.
sigset_t blockTermination() {
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
    return terminate;
}

int awaitTermination(const sigset_t& terminate) {
    int signal = 0;
    sigwait(&terminate, &signal);
    return 0;
}

bool roundTrip(const UdpSocket& client, const sockaddr_in& room) {
    std::array<char, 64> reply{};
    sockaddr_in sender{};
    return client.sendTo(request, room) >= 0 &&
           client.receiveFrom(reply.data(), reply.size(), sender) >= 0;
}

// The rooms of the robots, each a socket of its own, answered by one thread.
class Rooms {
public:
    explicit Rooms(int count) : events(::epoll_create1(EPOLL_CLOEXEC)) {
        if (events.get() < 0) {
            throw std::runtime_error("epoll_create1() failed");
        }
        watch(stop.descriptor(), stopKey);
        for (int index = 0; index < count; ++index) {
            sockets.push_back(std::make_unique<UdpSocket>());
            ports.push_back(sockets.back()->bindLoopback());
            watch(sockets.back()->get(), static_cast<std::uint32_t>(index));
        }
        answering = std::thread(&Rooms::answerAll, this);
    }
    ~Rooms() {
        stop.notify();
        answering.join();
    }
    Rooms(const Rooms&) = delete;
    Rooms& operator=(const Rooms&) = delete;
    Rooms(Rooms&&) = delete;
    Rooms& operator=(Rooms&&) = delete;

    sockaddr_in address(int index) const {
        return loopbackPort(ports.at(static_cast<std::size_t>(index)));
    }

private:
    static constexpr std::uint32_t stopKey = UINT32_MAX;

    void watch(int descriptor, std::uint32_t key) const {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u32 = key;
        if (::epoll_ctl(events.get(), EPOLL_CTL_ADD, descriptor, &event) != 0) {
            throw std::runtime_error("epoll_ctl() failed");
        }
    }

    void answerAll() noexcept {
        std::array<epoll_event, 64> ready{};
        std::array<char, 2048> datagram{};
        for (;;) {
            const int count =
                ::epoll_wait(events.get(), ready.data(), static_cast<int>(ready.size()), -1);
            for (int k = 0; k < count; ++k) {
                const std::uint32_t key = ready.at(static_cast<std::size_t>(k)).data.u32;
                if (key == stopKey) {
                    return;
                }
                const UdpSocket& room = *sockets[key];
                sockaddr_in sender{};
                const ssize_t got =
                    room.receiveFrom(datagram.data(), datagram.size(), sender, MSG_DONTWAIT);
                if (got > 0) {
                    static_cast<void>(room.sendTo(
                        std::string_view(datagram.data(), static_cast<std::size_t>(got)), sender));
                }
            }
        }
    }

    FileDescriptor events;
    EventDescriptor stop;
    std::vector<std::unique_ptr<UdpSocket>> sockets;
    std::vector<std::uint16_t> ports;
    std::thread answering;
};

// One robot's round trips: its share of each second's in a row, at its own
// moment of every second.
void robotRoundTrips(const sockaddr_in& room, std::size_t count, int turns, Clock::time_point first,
                     std::atomic<bool>& failed) noexcept {
    try {
        UdpSocket client;
        client.setReceiveTimeout(replyWait);
        for (int turn = 0; turn < turns; ++turn) {
            std::this_thread::sleep_until(first + std::chrono::seconds(turn));
            const auto done = [&](int turnsDone) {
                return count * static_cast<std::size_t>(turnsDone) /
                       static_cast<std::size_t>(turns);
            };
            for (std::size_t trip = done(turn); trip < done(turn + 1); ++trip) {
                if (!roundTrip(client, room)) {
                    failed = true;
                    return;
                }
            }
        }
    } catch (const std::exception&) {
        failed = true;
    }
}

} // namespace

int udpFloorAsTheRobots(std::size_t count, double seconds,
                        const std::vector<std::chrono::microseconds>& phases) {
    const sigset_t terminate = blockTermination();
    const auto robots = std::max<std::size_t>(phases.size(), 1);
    const int turns = std::max(1, static_cast<int>(std::lround(seconds)));
    std::atomic<bool> failed{false};
    try {
        Rooms rooms(static_cast<int>(robots));
        // Every thread is started before the first round trip, so that the
        // CPU counted from "ready" on is the round trips' alone.
        const auto first = Clock::now() + 500ms + std::chrono::milliseconds(robots / 4);
        std::vector<std::thread> threads;
        for (std::size_t robot = 0; robot < phases.size(); ++robot) {
            const std::size_t share = count / robots + (robot < count % robots ? 1 : 0);
            threads.emplace_back(robotRoundTrips, rooms.address(static_cast<int>(robot)), share,
                                 turns, first + phases[robot] % 1s, std::ref(failed));
        }
        std::this_thread::sleep_until(first - 100ms);
        std::cout << "ready" << std::endl;
        for (std::thread& thread : threads) {
            thread.join();
        }
    } catch (const std::exception& error) {
        std::cerr << "cannot set up the rooms: " << error.what() << '\n';
        return 1;
    }
    if (failed) {
        std::cerr << "a round trip failed\n";
        return 1;
    }
    std::cout << "done" << std::endl;
    return awaitTermination(terminate);
}

int udpFloorInBursts(std::size_t count, double seconds) {
    const sigset_t terminate = blockTermination();
    try {
        Rooms room(1);
        UdpSocket client;
        client.setReceiveTimeout(replyWait);
        std::cout << "ready" << std::endl;
        const auto begin = Clock::now();
        for (std::size_t done = 0; done < count;) {
            const double share = std::min(
                1.0, std::chrono::duration<double>(Clock::now() - begin).count() / seconds);
            for (const auto due = static_cast<std::size_t>(share * static_cast<double>(count));
                 done < due; ++done) {
                if (!roundTrip(client, room.address(0))) {
                    std::cerr << "a round trip failed\n";
                    return 1;
                }
            }
            std::this_thread::sleep_for(10ms);
        }
    } catch (const std::exception& error) {
        std::cerr << "cannot set up the sockets: " << error.what() << '\n';
        return 1;
    }
    std::cout << "done" << std::endl;
    return awaitTermination(terminate);
}
