#include "EventViewer.h"

#include <algorithm>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <utility>

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace {

using namespace std::chrono_literals;

constexpr std::string_view keepAliveLine = ": keep-alive\n\n";
// A viewer's unsent bytes are few: one that does not read is noticed soon.
constexpr int sendBuffer = 32 * 1024;

} // namespace

EventViewer::EventViewer(boost::asio::ip::tcp::socket socket,
                         std::unique_ptr<EventHub::Stream> place, Timing timing,
                         std::function<void()> ended)
    : socket(std::move(socket)), place(std::move(place)), timing(timing), ended(std::move(ended)),
      ticker(this->socket.get_executor()) {
    boost::system::error_code ignoredError;
    this->socket.set_option(boost::asio::socket_base::send_buffer_size(sendBuffer), ignoredError);
}

void EventViewer::start(std::string head) {
    send(std::move(head));
    listen();
    tick();
}

void EventViewer::wake() {
    if (closed) {
        return;
    }
    if (writing) {
        woken = true;
        return;
    }
    const auto frames = place->next();
    if (!frames) {
        close();
        return;
    }
    std::string text;
    for (const EventHub::Frame& frame : *frames) {
        text += *frame;
    }
    if (!text.empty()) {
        send(std::move(text));
    }
}

void EventViewer::close() {
    if (closed) {
        return;
    }
    closed = true;
    boost::system::error_code ignoredError;
    ticker.cancel();
    socket.shutdown(boost::asio::socket_base::shutdown_both, ignoredError);
    socket.close(ignoredError);
    place.reset();
    ended();
}

void EventViewer::send(std::string text) {
    writing = true;
    sending = std::move(text);
    lastSent = Clock::now();
    boost::asio::async_write(
        socket, boost::asio::buffer(sending),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t /*count*/) {
            self->sent(error);
        });
}

void EventViewer::sent(const boost::system::error_code& error) {
    writing = false;
    if (error) {
        close();
        return;
    }
    lastSent = Clock::now();
    if (woken) {
        woken = false;
        wake();
    }
}

void EventViewer::tick() {
    ticker.expires_after(std::min<Clock::duration>(1s, timing.keepAlive));
    ticker.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
        if (!error) {
            self->ticked();
        }
    });
}

void EventViewer::ticked() {
    if (closed) {
        return;
    }
    const auto now = Clock::now();
    const bool stuck =
        writing ? now - lastSent >= timing.drainTime : unsentFor(now) >= timing.drainTime;
    if (stuck) {
        close();
        return;
    }
    if (!writing && now - lastSent >= timing.keepAlive) {
        send(std::string(keepAliveLine));
    }
    tick();
}

EventViewer::Clock::duration EventViewer::unsentFor(Clock::time_point now) {
    int unsent = 0;
    if (::ioctl(socket.native_handle(), SIOCOUTQ, &unsent) != 0 || unsent <= 0) {
        unsentSince.reset();
        return Clock::duration::zero();
    }
    if (!unsentSince) {
        unsentSince = now;
    }
    return now - *unsentSince;
}

void EventViewer::listen() {
    // A viewer sends nothing after its request: what comes is dropped, and
    // the end of its side ends the stream at once.
    socket.async_read_some(
        boost::asio::buffer(ignored),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t /*count*/) {
            if (error) {
                self->close();
                return;
            }
            self->listen();
        });
}
