#include "EventViewers.h"

#include <algorithm>
#include <boost/asio/post.hpp>

EventViewers::EventViewers(boost::asio::io_context::executor_type executor, std::size_t limit,
                           EventViewer::Timing timing, std::string greeting)
    : executor(std::move(executor)), limit(limit), timing(timing), greeting(std::move(greeting)) {}

EventViewers::~EventViewers() {
    unwatch();
}

void EventViewers::watch(EventHub& hub) {
    watched.push_back(&hub);
    hub.setListener(
        [this, hub = &hub] { boost::asio::post(executor, [this, hub] { wakeAll(hub); }); });
}

void EventViewers::unwatch() {
    for (EventHub* hub : watched) {
        hub->setListener({});
    }
}

void EventViewers::open(EventHub& hub, boost::asio::ip::tcp::socket socket, std::string head) {
    if (!hasRoom()) {
        return;
    }
    auto place = hub.open();
    if (!place) {
        return;
    }
    ++openCount;
    auto viewer = std::make_shared<EventViewer>(std::move(socket), std::move(place), timing,
                                                [this] { --openCount; });
    viewers.erase(std::remove_if(viewers.begin(), viewers.end(),
                                 [](const auto& entry) { return entry.second.expired(); }),
                  viewers.end());
    viewers.emplace_back(&hub, viewer);
    viewer->start(std::move(head) + greeting);
    viewer->wake();
}

void EventViewers::closeAll() {
    for (const auto& [hub, weak] : viewers) {
        if (const auto viewer = weak.lock()) {
            viewer->close();
        }
    }
}

void EventViewers::wakeAll(const EventHub* hub) {
    for (const auto& [of, weak] : viewers) {
        const auto viewer = weak.lock();
        if (of == hub && viewer) {
            viewer->wake();
        }
    }
}
