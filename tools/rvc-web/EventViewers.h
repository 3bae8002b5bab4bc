#pragma once

#include "EventHub.h"
#include "EventViewer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The page's event streams, for every robot together: at most `limit` open
// at once, each woken when its robot's hub publishes. Each starts with
// `greeting`, the same for every stream of this server.
//
// Lives on one thread, its executor's, except for the hubs' listeners,
// which only post to it. The destructor removes those listeners; the
// executor must not run its handlers once this is gone.
class EventViewers {
public:
    EventViewers(boost::asio::io_context::executor_type executor, std::size_t limit,
                 EventViewer::Timing timing, std::string greeting);
    virtual ~EventViewers();
    EventViewers(const EventViewers&) = delete;
    EventViewers& operator=(const EventViewers&) = delete;
    EventViewers(EventViewers&&) = delete;
    EventViewers& operator=(EventViewers&&) = delete;

    // Wakes the viewers of `hub` whenever it publishes. Any thread.
    void watch(EventHub& hub);
    // Stops listening to every hub. Any thread.
    void unwatch();
    // Whether one more stream may open: fewer than `limit` are.
    bool hasRoom() const { return openCount < limit; }
    // A stream of `hub` on `socket`, after `head`, when there is room; else,
    // or when the hub has closed (the server is stopping), the socket is
    // closed as it goes.
    void open(EventHub& hub, boost::asio::ip::tcp::socket socket, std::string head);
    void closeAll();

private:
    void wakeAll(const EventHub* hub);

    boost::asio::io_context::executor_type executor;
    const std::size_t limit;
    const EventViewer::Timing timing;
    const std::string greeting;
    std::vector<EventHub*> watched;
    std::vector<std::pair<const EventHub*, std::weak_ptr<EventViewer>>> viewers;
    std::size_t openCount = 0;
};
