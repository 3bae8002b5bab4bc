#pragma once

#include "EventHub.h"

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// One viewer's stream of Server-Sent Events on its own connection, after
// the response's head: the events its place in the hub has not written, as
// they come, and a keep-alive comment when nothing was written for a while.
// A viewer that does not take what was sent within the drain time (a write
// still under way, or bytes still unsent in the socket) is ended; so is one
// that closed its end. Either way `ended` is called once and the place in
// the hub is freed.
//
// Lives on one thread, its connection's executor: every operation must be
// called there.
class EventViewer : public std::enable_shared_from_this<EventViewer> {
public:
    struct Timing {
        std::chrono::milliseconds keepAlive;
        std::chrono::milliseconds drainTime;
    };

    EventViewer(boost::asio::ip::tcp::socket socket, std::unique_ptr<EventHub::Stream> place,
                Timing timing, std::function<void()> ended);
    virtual ~EventViewer() = default;
    EventViewer(const EventViewer&) = delete;
    EventViewer& operator=(const EventViewer&) = delete;
    EventViewer(EventViewer&&) = delete;
    EventViewer& operator=(EventViewer&&) = delete;

    // Sends `head` (the response's head and the stream's first lines), then
    // the events.
    void start(std::string head);
    // There may be events this viewer has not been sent.
    void wake();
    void close();

private:
    using Clock = std::chrono::steady_clock;

    void send(std::string text);
    void sent(const boost::system::error_code& error);
    void tick();
    void ticked();
    void listen();
    // How long bytes have sat in the socket unsent; zero when none do.
    Clock::duration unsentFor(Clock::time_point now);

    boost::asio::ip::tcp::socket socket;
    std::unique_ptr<EventHub::Stream> place;
    Timing timing;
    std::function<void()> ended;
    boost::asio::steady_timer ticker;
    std::string sending;
    bool writing = false;
    bool woken = false;
    bool closed = false;
    Clock::time_point lastSent = Clock::now();
    std::optional<Clock::time_point> unsentSince;
    std::array<char, 512> ignored{};
};
