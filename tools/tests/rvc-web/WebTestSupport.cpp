/*
 * Runs the web server with its robots inside the test process and offers two kinds of client to
 * talk to it. RunningPage fills the fleet first, then puts the feeds and the server on top of it.
 * request() opens a connection for one exchange through Boost.Beast and reports failure as status
 * 0, while EventStream keeps a plain socket open and throws when it cannot be set up. The waits of
 * EventStream all read through readSome(), which appends to one text, so a later wait still sees
 * what an earlier one took in.
 */
#include "WebTestSupport.h"

#include "MapParser.h"
#include "RetryingPoll.h"
#include "WebOptions.h"

#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

constexpr auto clientTimeout = std::chrono::seconds(10);

} // namespace

// The host name allowed here is the one request() and requestFor() put into their Host field. The
// port stays at its default, so a test must ask port() for the real one.
WebServer::Settings RunningPage::loopback() {
    WebServer::Settings settings;
    settings.bindAddress = "127.0.0.1";
    settings.hostNames = {"127.0.0.1"};
    return settings;
}

RunningPage::RunningPage(const WebServer::Settings& settings, int robots, const RobotDrive& drive) {
    WebOptions options;
    options.robots = robots;
    for (const std::string& id : options.robotIds()) {
        fleet.simulate(id, MapParser::defaultRoom(), drive);
    }
    serve(settings);
}

// The first id goes to the external simulator, so `robots` must yield at least one id. With three,
// index 0 is connected and indexes 1 and 2 are simulated.
RunningPage::RunningPage(RobotService::ExternalSimulator simulator, int robots) {
    WebOptions options;
    options.robots = robots;
    const std::vector<std::string> ids = options.robotIds();
    fleet.connect(ids.front(), std::move(simulator));
    for (std::size_t index = 1; index < ids.size(); ++index) {
        fleet.simulate(ids[index], MapParser::defaultRoom());
    }
    serve(loopback());
}

// Call this only once the fleet is complete, and keep the order: the server is built from what the
// feeds return. The members are destroyed the other way round, server first.
void RunningPage::serve(const WebServer::Settings& settings) {
    served = std::make_unique<ServedRobots>(fleet, lines);
    server = std::make_unique<WebServer>(settings, served->robots());
}

// Looks the name up by exact case, as the server spelled it. A missing field and an empty one both
// give an empty string.
std::string Answer::header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

Answer request(int port, const std::string& method, const std::string& path,
               const std::multimap<std::string, std::string>& headers, const std::string& body) {
    namespace http = boost::beast::http;
    // Never run: the calls below are the blocking ones, and the stream only needs a context to
    // belong to.
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.expires_after(clientTimeout);
    Answer answer;
    boost::system::error_code error;
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(),
                                                  static_cast<unsigned short>(port)),
                   error);
    if (error) {
        return answer;
    }
    // Only the fields given, and Host and Content-Length: no type of its own.
    http::request<http::string_body> outgoing(http::string_to_verb(method), path, 11);
    // Set before the caller's fields, because set() replaces a field of the same name. That is how
    // a test can send a foreign Host.
    outgoing.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto& [name, value] : headers) {
        outgoing.set(name, value);
    }
    outgoing.body() = body;
    // An empty POST still needs "Content-Length: 0", which prepare_payload() adds. A GET without a
    // body goes out with no length.
    if (!body.empty() || method == "POST") {
        outgoing.prepare_payload();
    }
    // An error here does not end the call. read() sets `error` anew, so an answer sent before the
    // server stopped taking the request can still be received.
    http::write(stream, outgoing, error);
    boost::beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Raises Beast's default limit for responses. A body beyond 64 MiB makes the read fail and so
    // gives status 0.
    parser.body_limit(64U * 1024U * 1024U);
    // An answer to HEAD may state a length but has no body. Without this the parser would wait for
    // bytes that never come.
    parser.skip(method == "HEAD");
    http::read(stream, buffer, parser, error);
    if (error) {
        return answer;
    }
    const auto& response = parser.get();
    answer.status = static_cast<int>(response.result_int());
    for (const auto& entry : response) {
        answer.headers[std::string(entry.name_string())] = std::string(entry.value());
    }
    answer.body = response.body();
    return answer;
}

// The word is put between the quotes as it is, so it must not need JSON escaping.
Answer command(int port, const std::string& word) {
    return request(port, "POST", "/api/command", {{"Content-Type", "application/json"}},
                   R"({"command":")" + word + R"("})");
}

std::string EventStream::requestFor(int port, const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nAccept: text/event-stream\r\n\r\n";
}

EventStream::EventStream(int port, const std::string& request, int receiveBuffer,
                         const std::string& from)
    : socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (socket.get() < 0) {
        throw std::system_error(errno, std::generic_category(), "socket() failed");
    }
    // Must come before connect(), because TCP settles the scale of its receive window in the
    // handshake.
    if (receiveBuffer > 0 && ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer,
                                          sizeof receiveBuffer) != 0) {
        throw std::system_error(errno, std::generic_category(), "setsockopt() failed");
    }
    // Also before connect(), which would otherwise choose the source address itself.
    if (!from.empty()) {
        bindTo(from);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::system_error(errno, std::generic_category(), "connect() failed");
    }
    // An empty request only connects. A partial send counts as failure, and MSG_NOSIGNAL turns a
    // closed peer into an error instead of a signal that would end the test process.
    if (!request.empty() && ::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
                                static_cast<ssize_t>(request.size())) {
        throw std::system_error(errno, std::generic_category(), "send() failed");
    }
}

// Leaves the port at 0, so the system picks a free one. A malformed address does not set errno,
// hence the different exception.
void EventStream::bindTo(const std::string& from) {
    sockaddr_in own{};
    own.sin_family = AF_INET;
    if (::inet_pton(AF_INET, from.c_str(), &own.sin_addr) != 1) {
        throw std::invalid_argument("not an IPv4 address: " + from);
    }
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0) {
        throw std::system_error(errno, std::generic_category(), "bind() failed");
    }
}

bool EventStream::send(const std::string& more) {
    return ::send(socket.get(), more.data(), more.size(), MSG_NOSIGNAL) > 0;
}

// True means that the caller may try again, not that something arrived. False means closed or out
// of time, and `closed` tells which.
bool EventStream::readSome(std::chrono::steady_clock::time_point deadline) {
    if (closed) {
        return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd watched{socket.get(), POLLIN, 0};
    // A deadline already past becomes a wait of zero, so data that is already there is still
    // picked up.
    const int ready = retryingPoll(&watched, 1, std::max(std::chrono::milliseconds::zero(), left));
    if (ready < 0) {
        throw std::system_error(errno, std::generic_category(), "poll() failed");
    }
    // The time left is cut to whole milliseconds: with 0.4 ms left poll() returns at once, and the
    // caller goes round again.
    if (ready <= 0) {
        return std::chrono::steady_clock::now() < deadline;
    }
    std::array<char, 16384> buffer{};
    const ssize_t count = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
    // Zero is the peer's orderly end, a negative count an error such as a reset. Both count as
    // closed.
    if (count <= 0) {
        closed = true;
        return false;
    }
    text.append(buffer.data(), static_cast<std::size_t>(count));
    return true;
}

// Searches before it reads, so text already received is found without waiting. Searching the
// joined text also finds a phrase split over two reads.
std::size_t EventStream::waitFor(const std::string& wanted, std::chrono::milliseconds timeout,
                                 std::size_t from) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const std::size_t found = text.find(wanted, from);
        if (found != std::string::npos) {
            return found;
        }
        if (!readSome(deadline)) {
            return std::string::npos;
        }
    }
}

// Returns `closed` because the loop ends on a timeout as well.
bool EventStream::waitForClose(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (readSome(deadline)) {
    }
    return closed;
}

// "HTTP/1.1 " is 9 characters long, so in "HTTP/1.1 200 OK" the status is the three characters
// from index 9.
int EventStream::status(std::chrono::milliseconds timeout) {
    if (waitFor("\r\n", timeout) == std::string::npos || text.compare(0, 9, "HTTP/1.1 ") != 0) {
        return 0;
    }
    return std::stoi(text.substr(9, 3));
}
