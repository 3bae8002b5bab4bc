#include "HttpConnection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <sstream>
#include <string_view>
#include <utility>

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

namespace {

using namespace std::chrono_literals;

// Room for a whole head and a body behind it, and pipelined requests.
constexpr std::size_t bufferLimit = std::size_t{4} * HttpConnection::maxHead;
constexpr auto lingerTime = 1s;
constexpr std::size_t lingerLimit = std::size_t{256} * 1024;
constexpr std::size_t readSize = std::size_t{4} * 1024;

bool isParseError(const boost::system::error_code& error) {
    return error.category() == http::make_error_code(http::error::bad_field).category();
}

// The answer to a request that broke the rules of HTTP or a bound; none
// for a client that went or ran out of time.
std::optional<WebRoutes::Response> refusalFor(const boost::system::error_code& error) {
    if (error == http::error::header_limit || error == http::error::buffer_overflow) {
        return WebRoutes::error(http::status::request_header_fields_too_large,
                                "the request's head is larger than 16 KiB");
    }
    if (error == http::error::body_limit) {
        return WebRoutes::error(http::status::payload_too_large, "the body is larger than 1 KiB");
    }
    if (isParseError(error) && error != http::error::end_of_stream &&
        error != http::error::partial_message) {
        return WebRoutes::error(http::status::bad_request,
                                "the request is not one this server understands");
    }
    return std::nullopt;
}

void addCommonFields(WebRoutes::Response& response) {
    response.set("X-Content-Type-Options", "nosniff");
    response.set("X-Frame-Options", "DENY");
    response.set("Referrer-Policy", "no-referrer");
    response.set(http::field::cache_control, "no-store");
}

std::string streamHead() {
    http::response<http::empty_body> head{http::status::ok, 11};
    head.set(http::field::content_type, "text/event-stream");
    head.set(http::field::cache_control, "no-store");
    head.set("X-Content-Type-Options", "nosniff");
    head.keep_alive(false);
    std::ostringstream text;
    text << head.base();
    return text.str();
}

} // namespace

HttpConnection::HttpConnection(net::ip::tcp::socket socket, std::string address,
                               const WebRoutes& routes, EventViewers& viewers,
                               AnswerWorkers& workers, Timing timing)
    : stream(std::move(socket)), home(stream.get_executor()), routes(routes), viewers(viewers),
      workers(workers), timing(timing), buffer(bufferLimit), bodyDeadline(home) {
    where.address = std::move(address);
    where.since = ConnectionRoom::Clock::now();
}

void HttpConnection::start() {
    readHead();
}

void HttpConnection::close() {
    if (closed) {
        return;
    }
    closed = true;
    bodyDeadline.cancel();
    stream.close();
}

void HttpConnection::progressed(ConnectionRoom::Stage stage) {
    where.stage = stage;
    where.since = ConnectionRoom::Clock::now();
}

void HttpConnection::readHead() {
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(maxHead));
    parser->body_limit(maxBody);
    progressed(ConnectionRoom::Stage::silent);
    stream.expires_after(timing.headTime);
    readHeadPart();
}

// A part at a time, each handed to the parser as it comes, so that a head on
// its way is told from a silent client. What is already in the buffer (a
// pipelined request) goes first.
void HttpConnection::readHeadPart() {
    if (parseHead()) {
        return;
    }
    const std::size_t room = std::min(readSize, buffer.max_size() - buffer.size());
    if (room == 0) {
        refuseBroken(http::error::buffer_overflow);
        return;
    }
    stream.async_read_some(
        buffer.prepare(room),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t count) {
            self->headPartRead(error, count);
        });
}

void HttpConnection::headPartRead(const boost::system::error_code& error, std::size_t count) {
    if (closed) {
        return;
    }
    buffer.commit(count);
    if (error) {
        close(); // gone, or out of time
        return;
    }
    if (count > 0) {
        progressed(ConnectionRoom::Stage::head);
    }
    readHeadPart();
}

bool HttpConnection::parseHead() {
    while (buffer.size() > 0) {
        boost::system::error_code error;
        const std::size_t used = parser->put(buffer.data(), error);
        buffer.consume(used);
        if (error == http::error::need_more) {
            return false;
        }
        if (error) {
            refuseBroken(error);
            return true;
        }
        if (parser->is_header_done()) {
            headRead();
            return true;
        }
        if (used == 0) {
            return false;
        }
    }
    return false;
}

void HttpConnection::headRead() {
    progressed(ConnectionRoom::Stage::body);
    const auto& head = parser->get();
    bodiless = head.method() == http::verb::head;
    WebRoutes::Decision decision = routes.decide(head.base(), where.address);
    lane = decision.lane;
    if (decision.refusal) {
        reply(std::move(*decision.refusal), false);
    } else if (decision.stream != nullptr) {
        openStream(*decision.stream);
    } else if (head.version() >= 11 && !parser->is_done() &&
               beast::iequals(head[http::field::expect], "100-continue")) {
        goOn();
    } else {
        readBody();
    }
}

void HttpConnection::goOn() {
    static constexpr std::string_view goOnLine = "HTTP/1.1 100 Continue\r\n\r\n";
    stream.expires_after(timing.writeTime);
    net::async_write(
        stream, net::buffer(goOnLine.data(), goOnLine.size()),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t /*count*/) {
            if (self->closed) {
                return;
            }
            if (error) {
                self->close();
                return;
            }
            self->readBody();
        });
}

void HttpConnection::readBody() {
    stream.expires_never();
    bodyLate = false;
    ++bodies;
    bodyDeadline.expires_after(timing.bodyTime);
    bodyDeadline.async_wait(
        [self = shared_from_this(), body = bodies](const boost::system::error_code& error) {
            // Not for a body that came just as the time ran out.
            if (!error && !self->closed && body == self->bodies &&
                self->where.stage == ConnectionRoom::Stage::body) {
                self->bodyLate = true;
                self->stream.cancel();
            }
        });
    http::async_read(stream, buffer, *parser,
                     [self = shared_from_this()](const boost::system::error_code& error,
                                                 std::size_t /*count*/) { self->bodyRead(error); });
}

void HttpConnection::bodyRead(const boost::system::error_code& error) {
    bodyDeadline.cancel();
    if (closed) {
        return;
    }
    if (bodyLate) {
        bodiless = false;
        reply(WebRoutes::error(http::status::request_timeout,
                               "the body did not come soon enough after the head"),
              false);
    } else if (error) {
        refuseBroken(error);
    } else {
        answer();
    }
}

void HttpConnection::answer() {
    progressed(ConnectionRoom::Stage::answering);
    // HTTP/1.0 had no transfer codings: such a body's end is in doubt.
    const bool keepOpen =
        parser->get().keep_alive() &&
        !(parser->get().version() < 11 && parser->get().count(http::field::transfer_encoding) > 0);
    // The worker is handed the request and the routes, and touches nothing
    // else of the connection's: the answer goes back to the connection's own
    // thread, whose executor never changes.
    net::post(workers.executor(lane), [rules = &routes, self = shared_from_this(), keepOpen,
                                       request = parser->release()]() mutable {
        deliver(std::move(self), rules->answer(request), keepOpen);
    });
}

void HttpConnection::deliver(std::shared_ptr<HttpConnection> self, WebRoutes::Response made,
                             bool keepOpen) {
    const Executor home = self->home;
    net::post(home, [self = std::move(self), made = std::move(made), keepOpen]() mutable {
        if (!self->closed) {
            self->reply(std::move(made), keepOpen);
        }
    });
}

void HttpConnection::openStream(EventHub& hub) {
    if (!viewers.hasRoom()) {
        WebRoutes::Response refused = WebRoutes::error(
            http::status::service_unavailable, "too many event streams are open; try again later");
        refused.set(http::field::retry_after, "5");
        reply(std::move(refused), false);
        return;
    }
    // The viewer takes the socket over; this connection is done with it.
    closed = true;
    stream.expires_never();
    viewers.open(hub, stream.release_socket(), streamHead());
}

void HttpConnection::refuseBroken(const boost::system::error_code& error) {
    if (auto refusal = refusalFor(error)) {
        bodiless = false;
        reply(std::move(*refusal), false);
        return;
    }
    close();
}

void HttpConnection::reply(WebRoutes::Response made, bool keepOpen) {
    progressed(ConnectionRoom::Stage::answering);
    response = std::move(made);
    addCommonFields(response);
    response.version(11);
    response.keep_alive(keepOpen);
    response.prepare_payload();
    if (bodiless) {
        response.body().clear();
    }
    stream.expires_after(timing.writeTime);
    http::async_write(stream, response,
                      [self = shared_from_this(), keepOpen](const boost::system::error_code& error,
                                                            std::size_t /*count*/) {
                          self->replied(error, keepOpen);
                      });
}

void HttpConnection::replied(const boost::system::error_code& error, bool keepOpen) {
    if (closed) {
        return;
    }
    if (error) {
        close();
    } else if (keepOpen) {
        where.answeredBefore = true;
        readHead();
    } else {
        boost::system::error_code ignored;
        stream.socket().shutdown(net::socket_base::shutdown_send, ignored);
        stream.expires_after(lingerTime);
        linger();
    }
}

void HttpConnection::linger() {
    stream.async_read_some(
        net::buffer(dropped),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t count) {
            self->lingered += count;
            if (error || self->lingered > lingerLimit) {
                self->close();
                return;
            }
            self->linger();
        });
}
