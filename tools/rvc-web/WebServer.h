#pragma once

#include "AnswerWorkers.h"
#include "CompletionSignal.h"
#include "ConnectionRoom.h"
#include "EventViewers.h"
#include "HttpConnection.h"
#include "WebRoutes.h"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The robot's web page, its API and its event streams on one listening
// socket (Boost.Beast), every request checked by the routes' rules first.
// One thread waits for every connection, whatever it does; two workers make
// the answers, and one more for each robot its commands, so that a robot
// that takes its time holds up no connection and no other answer. Neither
// grows with the number of clients. At most 512 connections are open beside
// the streams, 256 of them from one address; a new one beyond either bound
// takes the place of the one that has made the least progress, or is
// closed at once when every one is spared (see ConnectionRoom).
//
// Construction binds and listens (throws std::runtime_error when it cannot)
// and starts serving; stop() or the destructor ends the streams and
// connections and joins every thread the server started.
class WebServer {
public:
    static constexpr std::size_t maxStreams = 32;
    static constexpr std::size_t maxBody = HttpConnection::maxBody;
    static constexpr std::size_t maxConnections = 512;
    // Of them, from any one client address.
    static constexpr std::size_t maxPerAddress = maxConnections / 2;
    static constexpr auto keepAlive = std::chrono::seconds(15);
    // For a request's head, and for an answer or an event to be taken.
    static constexpr auto socketTimeout = std::chrono::seconds(5);
    // For a body of at most 1 KiB, from the end of its head.
    static constexpr auto bodyTimeout = std::chrono::seconds(1);

    struct Settings {
        std::string bindAddress; // numeric
        int port = 0;            // 0: a free one
        std::vector<std::string> hostNames;
        std::string token;
        // How long a stream may be silent before its keep-alive comment.
        std::chrono::milliseconds keepAlive = WebServer::keepAlive;
    };

    using Robot = WebRoutes::Robot;

    // One robot's page at the root; several robots' at /robots/ID/, with a
    // list of them at the root. Throws std::invalid_argument for none.
    WebServer(const Settings& settings, std::vector<Robot> robots);
    virtual ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;
    WebServer(WebServer&&) = delete;
    WebServer& operator=(WebServer&&) = delete;

    int port() const { return boundPort; }
    // False once the server has stopped serving, asked to or not.
    bool serving() const { return running; }
    // What ended the server's thread when it stopped serving by a failure;
    // empty while it serves and after an ordinary stop. Any thread.
    std::string whyStopped() const;
    void stop();

private:
    void listen(const Settings& settings);
    // The server's thread: every connection's handlers, until stopped.
    void serve() noexcept;
    void accept();
    void accepted(const boost::system::error_code& error, boost::asio::ip::tcp::socket socket);
    void admit(boost::asio::ip::tcp::socket socket);
    // Whether a connection from `address` may come in, once one gave way.
    bool makeRoom(const std::string& address);
    void closeAll();

    boost::asio::io_context io{1};
    std::unique_ptr<AnswerWorkers> workers;
    const ConnectionRoom room{maxConnections, maxPerAddress};
    std::unique_ptr<WebRoutes> routes;
    std::unique_ptr<EventViewers> viewers;
    boost::asio::ip::tcp::acceptor acceptor{io};
    boost::asio::steady_timer acceptRetry{io};
    std::list<std::weak_ptr<HttpConnection>> connections;
    int boundPort = 0;
    std::atomic<bool> running{false};
    bool stopped = false;
    mutable std::mutex failureMutex;
    std::string failure; // guarded by failureMutex
    CompletionSignal finished;
    std::thread thread;
};
