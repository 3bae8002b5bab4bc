#pragma once

#include "EventViewers.h"
#include "WebRoutes.h"

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <memory>
#include <optional>

// One client's connection: its requests one after another, in the order
// they came (pipelined ones too). Each request's head must come within the
// head time (from the connection's start, or the end of the last answer)
// and stay within 16 KiB and 100 fields, its body within the body time and
// 1 KiB as decoded; the answer must be taken within the write time. A
// refused request is answered and the connection closed, its body unread;
// so is a request that breaks a bound. The answer itself is made on the
// workers, so that a robot that takes its time holds up no other client.
// A request for events hands the connection to the viewers.
//
// Lives on one thread, its stream's executor: every operation must be
// called there; the workers are handed only the request and the routes.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    static constexpr std::size_t maxHead = std::size_t{16} * 1024;
    static constexpr std::size_t maxBody = 1024;

    struct Timing {
        std::chrono::milliseconds headTime;
        std::chrono::milliseconds bodyTime;
        std::chrono::milliseconds writeTime;
    };

    HttpConnection(boost::asio::ip::tcp::socket socket, const WebRoutes& routes,
                   EventViewers& viewers, boost::asio::thread_pool& workers, Timing timing);
    virtual ~HttpConnection() = default;
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;
    HttpConnection(HttpConnection&&) = delete;
    HttpConnection& operator=(HttpConnection&&) = delete;

    void start();
    void close();
    // Waiting for a request that has not begun or not ended its head: a
    // connection that may give way to a new one.
    bool waitingForHead() const { return waiting; }

private:
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

    void readHead();
    void headRead(const boost::system::error_code& error);
    void readBody();
    void bodyRead(const boost::system::error_code& error);
    void answer();
    // From a worker: the answer, on the connection's own thread.
    static void deliver(std::shared_ptr<HttpConnection> self, WebRoutes::Response made,
                        bool keepOpen);
    void openStream(EventHub& hub);
    void reply(WebRoutes::Response made, bool keepOpen);
    void replied(const boost::system::error_code& error, bool keepOpen);
    // After a closing answer: drops what the client still sends, for a
    // short while, so that the answer is not lost to a reset.
    void linger();
    void refuseBroken(const boost::system::error_code& error);

    using Executor = boost::beast::tcp_stream::executor_type;

    boost::beast::tcp_stream stream;
    const Executor home; // the stream's, for ever
    const WebRoutes& routes;
    EventViewers& viewers;
    boost::asio::thread_pool& workers;
    const Timing timing;
    boost::beast::flat_buffer buffer;
    std::optional<Parser> parser;
    WebRoutes::Response response;
    bool bodiless = false; // the answer to a HEAD request: its head alone
    bool waiting = false;
    bool closed = false;
    std::size_t lingered = 0;
    std::array<char, 4096> dropped{};
};
