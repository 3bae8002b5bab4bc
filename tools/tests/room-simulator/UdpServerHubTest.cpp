/*
 * Runs a UDP hub on real loopback sockets to show that one background thread can answer for many
 * handlers. Tests register handlers and keep the returned handles; a small client sends a datagram
 * to a handle's port and waits for the answer, while the handler notes its thread or signals the
 * test. Destroying a handle takes its socket out of the hub, and the hub itself ends once neither
 * a test nor a handle refers to it.
 */
#include "UdpServerHub.h"

#include "AbstractCommandHandler.h"
#include "Ipv4Address.h"
#include "UdpSocket.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Answers with its room's name and notes the threads it was called on.
class NamedRoom : public AbstractCommandHandler {
public:
    explicit NamedRoom(std::string name) : name(std::move(name)) {}

    std::string reply(const std::string& datagram) override {
        // The hub's thread gets here while the test may read callers() on its own, so both lock;
        // the name never changes and needs no lock. The line end the tests expect is added by the
        // hub, not here.
        const std::lock_guard<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
        return name + " " + datagram;
    }

    std::set<std::thread::id> callers() const {
        const std::lock_guard<std::mutex> lock(mutex);
        return threads;
    }

private:
    const std::string name;
    mutable std::mutex mutex;
    std::set<std::thread::id> threads;
};

// A client of the test's own, waiting up to `wait` for each reply.
std::string exchange(const std::string& payload, int port,
                     std::chrono::milliseconds wait = 2000ms) {
    // A new socket for each call, so a late answer to an earlier exchange cannot be taken for this
    // one.
    UdpSocket socket;
    socket.setReceiveTimeout(wait);
    static_cast<void>(socket.sendTo(payload, loopbackAddress(static_cast<std::uint16_t>(port))));
    std::array<char, 512> buffer{};
    sockaddr_in sender{};
    const ssize_t received = socket.receiveFrom(buffer.data(), buffer.size(), sender);
    // An error and a timeout both give the empty string, which the tests read as no answer.
    return received < 0 ? "" : std::string(buffer.data(), static_cast<std::size_t>(received));
}

struct ServedRoom {
    std::shared_ptr<NamedRoom> room;
    // Owns the registration: destroying it frees the room's port. Declared after the room, so it
    // is destroyed first.
    std::unique_ptr<UdpServerHub::Served> served;
};

std::vector<ServedRoom> serveRooms(UdpServerHub& hub, int count) {
    std::vector<ServedRoom> rooms;
    rooms.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        auto room = std::make_shared<NamedRoom>("room" + std::to_string(index));
        auto served = hub.serve(room, "127.0.0.1", 0);
        rooms.push_back({room, std::move(served)});
    }
    return rooms;
}

TEST(UdpServerHub, AnswersManyRoomsEachOnItsOwnPortFromOneThread) {
    const std::shared_ptr<UdpServerHub> hub = UdpServerHub::create();
    const std::vector<ServedRoom> rooms = serveRooms(*hub, 40);
    std::set<int> ports;
    for (const ServedRoom& room : rooms) {
        ports.insert(room.served->port());
    }
    EXPECT_EQ(ports.size(), rooms.size());
    EXPECT_EQ(hub->socketCount(), rooms.size());

    // Every room at once, so that the hub has many sockets ready in one wait.
    std::vector<std::future<std::string>> replies;
    replies.reserve(rooms.size());
    for (const ServedRoom& room : rooms) {
        // exchange is passed as a function pointer, which loses its default argument, so the wait
        // is given here. The async policy runs each client on a thread of its own, so the requests
        // can overlap.
        replies.push_back(
            std::async(std::launch::async, exchange, "PING", room.served->port(), 2000ms));
    }
    std::set<std::thread::id> callers;
    for (std::size_t index = 0; index < rooms.size(); ++index) {
        EXPECT_EQ(replies[index].get(), "room" + std::to_string(index) + " PING\n");
        const std::set<std::thread::id> seen = rooms[index].room->callers();
        callers.insert(seen.begin(), seen.end());
    }
    // This must stop the test on failure: with an empty set the dereference below would be
    // undefined.
    ASSERT_EQ(callers.size(), 1U);
    EXPECT_NE(*callers.begin(), std::this_thread::get_id());
}

TEST(UdpServerHub, RoomRemovedWhileTheOthersKeepAnswering) {
    const std::shared_ptr<UdpServerHub> hub = UdpServerHub::create();
    std::vector<ServedRoom> rooms = serveRooms(*hub, 3);
    const int removedPort = rooms[1].served->port();
    rooms[1].served.reset();

    EXPECT_EQ(hub->socketCount(), 2U);
    EXPECT_EQ(exchange("A", rooms[0].served->port()), "room0 A\n");
    EXPECT_EQ(exchange("B", rooms[2].served->port()), "room2 B\n");
    EXPECT_EQ(exchange("C", removedPort, 300ms), "");
    // The port is free again for a room of another hub.
    const std::shared_ptr<UdpServerHub> other = UdpServerHub::create();
    const auto again = other->serve(std::make_shared<NamedRoom>("again"), "127.0.0.1", removedPort);
    EXPECT_EQ(exchange("D", removedPort), "again D\n");
}

// Holds its reply until released, to catch a removal during an answer.
class HeldRoom : public AbstractCommandHandler {
public:
    std::string reply(const std::string& /*datagram*/) override {
        // A promise can be set once, so a HeldRoom can take a single datagram; a second would
        // throw on the hub's thread.
        entered.set_value();
        release.wait();
        answered = true;
        return "DONE";
    }

    std::promise<void> entered;
    std::promise<void> released;
    // Initialised from released, so it has to be declared after it.
    std::shared_future<void> release = released.get_future().share();
    std::atomic<bool> answered{false};
};

TEST(UdpServerHub, RemovalWaitsForTheAnswerUnderWay) {
    const std::shared_ptr<UdpServerHub> hub = UdpServerHub::create();
    auto room = std::make_shared<HeldRoom>();
    auto served = hub->serve(room, "127.0.0.1", 0);
    auto reply = std::async(std::launch::async, exchange, "X", served->port(), 5000ms);
    ASSERT_EQ(room->entered.get_future().wait_for(5s), std::future_status::ready);

    auto removal = std::async(std::launch::async, [&served] { served.reset(); });
    // The reply is still held at this point, so a removal that finished within 200 ms would not
    // have waited for it.
    EXPECT_EQ(removal.wait_for(200ms), std::future_status::timeout);
    room->released.set_value();
    ASSERT_EQ(removal.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(room->answered);
    EXPECT_EQ(reply.get(), "DONE\n");
}

// Marks, from the hub thread's own thread-local storage, that the thread
// has ended: its thread-local objects go just before it does.
class ThreadEndRoom : public AbstractCommandHandler {
public:
    explicit ThreadEndRoom(std::shared_ptr<std::atomic<bool>> ended) : ended(std::move(ended)) {}

    std::string reply(const std::string& /*datagram*/) override {
        struct Marker {
            std::shared_ptr<std::atomic<bool>> flag;
            ~Marker() { *flag = true; }
        };
        // Built on the first call in the hub's thread and destroyed when that thread ends. It
        // holds its own share of the flag, so setting it does not depend on the room being alive.
        thread_local const Marker marker{ended};
        return "OK";
    }

private:
    std::shared_ptr<std::atomic<bool>> ended;
};

TEST(UdpServerHub, DestructionEndsAndJoinsItsThread) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<UdpServerHub> hub = UdpServerHub::create();
    auto served = hub->serve(std::make_shared<ThreadEndRoom>(ended), "127.0.0.1", 0);
    // Needed for more than its reply: it makes the hub's thread create the marker.
    ASSERT_EQ(exchange("PING", served->port()), "OK\n");

    // The hub lives as long as a socket it serves.
    const std::weak_ptr<UdpServerHub> watched = hub;
    hub.reset();
    EXPECT_FALSE(watched.expired());
    EXPECT_FALSE(*ended);
    // Drops the last reference to the hub. The flag is read right after, so it is reliably true
    // only if the destructor waited for the thread to end.
    served.reset();
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(*ended);
}

TEST(UdpServerHub, BadAddressOrPortOrHandlerIsRefused) {
    const std::shared_ptr<UdpServerHub> hub = UdpServerHub::create();
    const auto room = std::make_shared<NamedRoom>("room");
    EXPECT_THROW(hub->serve(room, "localhost", 0), std::invalid_argument);
    EXPECT_THROW(hub->serve(room, "127.0.0.1", -1), std::invalid_argument);
    EXPECT_THROW(hub->serve(nullptr, "127.0.0.1", 0), std::invalid_argument);
    const auto first = hub->serve(room, "127.0.0.1", 0);
    // The arguments are well formed here; it is the system that refuses to bind a port in use,
    // hence the other exception type.
    EXPECT_THROW(hub->serve(room, "127.0.0.1", first->port()), std::system_error);
    // The refused calls leave no socket behind; the one counted belongs to first.
    EXPECT_EQ(hub->socketCount(), 1U);
}

} // namespace
