#include "HttpConnection.h"

#include <boost/asio/post.hpp>
#include <sstream>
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

HttpConnection::HttpConnection(net::ip::tcp::socket socket, const WebRoutes& routes,
                               EventViewers& viewers, net::thread_pool& workers, Timing timing)
    : stream(std::move(socket)), home(stream.get_executor()), routes(routes), viewers(viewers),
      workers(workers), timing(timing), buffer(bufferLimit) {}

void HttpConnection::start() {
    readHead();
}

void HttpConnection::close() {
    if (closed) {
        return;
    }
    closed = true;
    waiting = false;
    stream.close();
}

void HttpConnection::readHead() {
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(maxHead));
    parser->body_limit(maxBody);
    waiting = true;
    stream.expires_after(timing.headTime);
    http::async_read_header(
        stream, buffer, *parser,
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t /*count*/) {
            self->headRead(error);
        });
}

void HttpConnection::headRead(const boost::system::error_code& error) {
    waiting = false;
    if (closed) {
        return;
    }
    if (error) {
        refuseBroken(error);
        return;
    }
    bodiless = parser->get().method() == http::verb::head;
    WebRoutes::Decision decision = routes.decide(parser->get().base());
    if (decision.refusal) {
        reply(std::move(*decision.refusal), false);
    } else if (decision.stream != nullptr) {
        openStream(*decision.stream);
    } else {
        readBody();
    }
}

void HttpConnection::readBody() {
    stream.expires_after(timing.bodyTime);
    http::async_read(stream, buffer, *parser,
                     [self = shared_from_this()](const boost::system::error_code& error,
                                                 std::size_t /*count*/) { self->bodyRead(error); });
}

void HttpConnection::bodyRead(const boost::system::error_code& error) {
    if (closed) {
        return;
    }
    if (error) {
        refuseBroken(error);
        return;
    }
    stream.expires_never();
    answer();
}

void HttpConnection::answer() {
    // The worker is handed the request and the routes, and touches nothing
    // else of the connection's: the answer goes back to the connection's own
    // thread, whose executor never changes.
    net::post(workers,
              [rules = &routes, self = shared_from_this(), request = parser->release()]() mutable {
                  WebRoutes::Response made = rules->answer(request);
                  const bool keepOpen = request.keep_alive();
                  deliver(std::move(self), std::move(made), keepOpen);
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
    waiting = false;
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
