// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A TCP relay between rvc-mqtt and a broker that a test can make faulty. It
// parses only the MQTT fixed header (the packet type and the remaining
// length) of what the broker sends, to hold or drop the acknowledgements of
// the client's messages (PUBACK); everything else passes unchanged. While
// cut, it takes each connection and closes it at once, noting when it came;
// while silent, it takes each connection and never answers it.
class BrokerRelay {
public:
    using Clock = std::chrono::steady_clock;
    enum class Mode { forward, cut, silent };

    // Throws std::runtime_error when it cannot listen.
    explicit BrokerRelay(int upstreamPort);
    ~BrokerRelay();
    BrokerRelay(const BrokerRelay&) = delete;
    BrokerRelay& operator=(const BrokerRelay&) = delete;

    std::string address() const { return "127.0.0.1:" + std::to_string(listenPort); }
    // Closes every connection and refuses new ones.
    void cut();
    void restore();
    // New connections are held open and never answered.
    void silence();
    // Ends every connection as a broker ends a session that another client
    // took over: an MQTT 5 DISCONNECT with reason 0x8E, then the close.
    // Connections made afterwards pass as before.
    void takeOverSessions();
    // The broker's PUBACKs on the connections made from now on go nowhere.
    void dropAcknowledgements(bool drop);
    // The broker's PUBACKs wait while held, and then go in their order.
    void holdAcknowledgements(bool hold);
    // When connections came while cut.
    std::vector<Clock::time_point> refused() const;
    // How many connections it took (forwarded or silent).
    std::size_t accepted() const;

private:
    struct Pair {
        int client = -1;
        int server = -1; // -1 while silent
        bool dropAcknowledgements = false;
        std::string fromServer; // what the broker sent and no whole packet of yet
        std::string held;       // acknowledgements held back
    };

    void closeAll();
    void endSessions();
    void accept();
    bool forwardToServer(Pair& pair) const;
    bool forwardToClient(Pair& pair);
    bool releaseHeld(Pair& pair) const;
    void run();

    int upstream;
    int listener = -1;
    int listenPort = 0;
    std::array<int, 2> stopPipe{-1, -1};
    std::vector<Pair> pairs; // relay thread only
    mutable std::mutex mutex;
    Mode mode = Mode::forward;
    bool cutRequested = false;
    bool takeOverRequested = false;
    bool dropping = false;
    bool holding = false;
    std::size_t acceptedCount = 0;
    std::vector<Clock::time_point> refusedAt;
    std::thread thread;
};
