#pragma once

#include "AnswerWorkers.h"
#include "ConnectionRoom.h"
#include "EventViewers.h"
#include "WebRoutes.h"

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One client's connection: its requests one after another, in the order
// they came (pipelined ones too). Each request's head must come within the
// head time (from the connection's start, or the end of the last answer)
// and stay within 16 KiB and 100 fields, its body within the body time of
// its head (408 otherwise) and 1 KiB as decoded; the answer must be taken
// within the write time. A refused request is answered and the connection
// closed, its body unread; so is a request that breaks a bound. A client
// that expects 100-continue is told to go on once its head passed. The
// answer itself is made on the workers, in the lane the routes give, so
// that a robot that takes its time holds up no other client. A request for
// events hands the socket over to the viewers.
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

    // `address`: the client's, as the routes and the connection bounds see it.
    HttpConnection(boost::asio::ip::tcp::socket socket, std::string address,
                   const WebRoutes& routes, EventViewers& viewers, AnswerWorkers& workers,
                   Timing timing);
    virtual ~HttpConnection() = default;
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;
    HttpConnection(HttpConnection&&) = delete;
    HttpConnection& operator=(HttpConnection&&) = delete;

    void start();
    void close();
    // False once closed or handed over to the viewers.
    bool isOpen() const { return !closed; }
    // How far it has come, for the choice of one that gives way to a new one.
    const ConnectionRoom::Standing& standing() const { return where; }

private:
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;
    using Executor = boost::beast::tcp_stream::executor_type;

    void readHead();
    void readHeadPart();
    void headPartRead(const boost::system::error_code& error, std::size_t count);
    // True once the head is done with: read whole, or refused.
    bool parseHead();
    void headRead();
    void goOn();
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
    void progressed(ConnectionRoom::Stage stage);

    boost::beast::tcp_stream stream;
    const Executor home; // the stream's, for ever
    const WebRoutes& routes;
    EventViewers& viewers;
    AnswerWorkers& workers;
    const Timing timing;
    boost::beast::flat_buffer buffer;
    std::optional<Parser> parser;
    std::size_t lane = 0;
    // The body's own deadline: the stream's would close the socket before
    // the 408 could be sent.
    boost::asio::steady_timer bodyDeadline;
    bool bodyLate = false;
    std::uint64_t bodies = 0; // which body the deadline is for
    WebRoutes::Response response;
    bool bodiless = false; // the answer to a HEAD request: its head alone
    ConnectionRoom::Standing where;
    bool closed = false;
    std::size_t lingered = 0;
    std::array<char, 4096> dropped{};
};
