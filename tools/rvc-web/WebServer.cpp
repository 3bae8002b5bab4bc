#include "WebServer.h"

#include <boost/asio/post.hpp>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

using namespace std::chrono_literals;

// Out of descriptors, say: the server tries again soon rather than spin.
constexpr auto acceptPause = 100ms;
// For the server's one thread to end once everything is closed.
constexpr auto stopTimeout = 5s;

void closeOnExec(int descriptor) {
    const int flags = ::fcntl(descriptor, F_GETFD);
    if (flags < 0 || ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "fcntl() failed");
    }
}

// The first lines of every stream: how soon the browser's EventSource tries
// again after the program is gone, and which run of the program this is, so
// that a page can tell a restart from a lost connection.
std::string greeting() {
    const auto started = std::chrono::system_clock::now().time_since_epoch();
    const std::string instance =
        std::to_string(::getpid()) + "-" +
        std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(started).count());
    return "retry: 2000\n\nevent: hello\ndata: {\"instance\":\"" + instance + "\"}\n\n";
}

} // namespace

WebServer::WebServer(const Settings& settings, std::vector<Robot> robots) {
    listen(settings);
    workers = std::make_unique<AnswerWorkers>(robots.size());
    routes = std::make_unique<WebRoutes>(
        std::move(robots), AccessRules(settings.hostNames, boundPort, settings.token));
    viewers = std::make_unique<EventViewers>(
        io.get_executor(), maxStreams,
        EventViewer::Timing{settings.keepAlive,
                            std::chrono::duration_cast<std::chrono::milliseconds>(socketTimeout)},
        greeting());
    for (const Robot& robot : routes->robots()) {
        viewers->watch(*robot.hub);
    }
    accept();
    running = true;
    thread = std::thread([this] { serve(); });
}

void WebServer::serve() noexcept {
    std::string why;
    try {
        io.run();
    } catch (const std::exception& error) {
        why = error.what();
    } catch (...) {
        why = "an unknown failure";
    }
    {
        const std::lock_guard<std::mutex> lock(failureMutex);
        failure = why;
    }
    running = false;
    finished.raise();
}

std::string WebServer::whyStopped() const {
    const std::lock_guard<std::mutex> lock(failureMutex);
    return failure;
}

WebServer::~WebServer() {
    try {
        stop();
    } catch (...) {
        // Nothing more can be done for a server that is going away.
    }
}

void WebServer::listen(const Settings& settings) {
    try {
        const tcp::endpoint endpoint(net::ip::make_address(settings.bindAddress),
                                     static_cast<unsigned short>(settings.port));
        acceptor.open(endpoint.protocol());
        closeOnExec(acceptor.native_handle());
        // A restarted program gets its port back at once; a second program
        // on the same port is refused all the same.
        acceptor.set_option(net::socket_base::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen(net::socket_base::max_listen_connections);
        boundPort = acceptor.local_endpoint().port();
    } catch (const std::exception&) {
        throw std::runtime_error("cannot listen on " + settings.bindAddress + ":" +
                                 std::to_string(settings.port) +
                                 " (is the port taken, or the address not this machine's?)");
    }
}

void WebServer::stop() {
    if (stopped) {
        return;
    }
    stopped = true;
    for (const Robot& robot : routes->robots()) {
        robot.hub->close();
    }
    viewers->unwatch();
    net::post(io, [this] { closeAll(); });
    workers->stop();
    if (!finished.waitFor(stopTimeout)) {
        io.stop();
    }
    thread.join();
}

void WebServer::closeAll() {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    acceptRetry.cancel();
    for (const auto& weak : connections) {
        if (const auto connection = weak.lock()) {
            connection->close();
        }
    }
    viewers->closeAll();
}

void WebServer::accept() {
    acceptor.async_accept(io, [this](const boost::system::error_code& error, tcp::socket socket) {
        accepted(error, std::move(socket));
    });
}

void WebServer::accepted(const boost::system::error_code& error, tcp::socket socket) {
    if (!acceptor.is_open()) {
        return;
    }
    if (error) {
        acceptRetry.expires_after(acceptPause);
        acceptRetry.async_wait([this](const boost::system::error_code& waited) {
            if (!waited) {
                accept();
            }
        });
        return;
    }
    try {
        admit(std::move(socket));
    } catch (const std::exception&) {
        // That connection is lost; the others and the next go on.
    }
    accept();
}

void WebServer::admit(tcp::socket socket) {
    closeOnExec(socket.native_handle());
    const std::string address = socket.remote_endpoint().address().to_string();
    if (!makeRoom(address)) {
        return; // the socket closes as it goes
    }
    const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(socketTimeout);
    auto connection =
        std::make_shared<HttpConnection>(std::move(socket), address, *routes, *viewers, *workers,
                                         HttpConnection::Timing{timeout, bodyTimeout, timeout});
    connections.push_back(connection);
    connection->start();
}

bool WebServer::makeRoom(const std::string& address) {
    std::vector<std::shared_ptr<HttpConnection>> open;
    std::vector<ConnectionRoom::Standing> held;
    for (const auto& weak : connections) {
        auto connection = weak.lock();
        if (connection && connection->isOpen()) {
            held.push_back(connection->standing());
            open.push_back(std::move(connection));
        }
    }
    connections.assign(open.begin(), open.end());
    const ConnectionRoom::Verdict verdict = room.place(held, address, ConnectionRoom::Clock::now());
    if (verdict.evict) {
        open[*verdict.evict]->close();
    }
    return verdict.admit;
}
