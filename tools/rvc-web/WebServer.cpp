#include "WebServer.h"

#include "CompletionSignal.h"
#include "PageAssets.h"
#include "RobotCommand.h"
#include "RobotJson.h"
#include "RoomSvgRenderer.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include <fcntl.h>
#include <httplib.h>
#include <sys/socket.h>

namespace {

// Beside the event streams, threads for the API and the page: a stuck
// stream never leaves a command without one.
constexpr std::size_t otherThreads = 16;
constexpr auto startTimeout = std::chrono::seconds(5);
// The browser's EventSource tries again this soon after the program is gone.
constexpr std::string_view streamStart = "retry: 2000\n\n";
constexpr std::string_view keepAliveLine = ": keep-alive\n\n";
constexpr const char* jsonType = "application/json";

struct Route {
    const char* path;
    const char* method; // GET also answers HEAD
};

constexpr std::array<Route, 8> routes = {{{"/", "GET"},
                                          {"/page.js", "GET"},
                                          {"/page.css", "GET"},
                                          {"/events", "GET"},
                                          {"/login", "GET"},
                                          {"/api/state", "GET"},
                                          {"/api/map.svg", "GET"},
                                          {"/api/command", "POST"}}};

void fail(httplib::Response& response, int status, const std::string& message) {
    response.status = status;
    response.set_content(RobotJson::error(message), jsonType);
}

std::string reasonOf(int status) {
    switch (status) {
    case 400:
        return "the request is not one this server understands";
    case 404:
        return "no such page";
    case 413:
        return "the body is larger than 1 KiB";
    default:
        return "HTTP status " + std::to_string(status);
    }
}

// The media type of a Content-Type, without its parameters, in lower case.
std::string mediaType(const std::string& contentType) {
    std::string type = contentType.substr(0, contentType.find(';'));
    type.erase(std::remove(type.begin(), type.end(), ' '), type.end());
    std::transform(type.begin(), type.end(), type.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return type;
}

} // namespace

#if defined(__SANITIZE_THREAD__)
// Debian's cpp-httplib comes built without ThreadSanitizer, which then sees
// the memory its function-local statics (the request line's regex) share
// between the pool's threads, but not the guard that orders them: reports
// from inside that library say nothing of ours.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libcpp-httplib.so\n";
}
#endif

WebServer::WebServer(const Settings& settings, RobotService& robot, EventHub& hub)
    : robot(robot), hub(hub), server(std::make_unique<httplib::Server>()) {
    // httplib asks for its thread pool once its accept loop runs, before the
    // first accept: from then on stop() reaches it.
    auto started = std::make_shared<CompletionSignal>();
    server->new_task_queue = [started] {
        started->raise();
        return new httplib::ThreadPool(maxStreams + otherThreads);
    };
    server->set_read_timeout(socketTimeout);
    server->set_write_timeout(socketTimeout);
    server->set_keep_alive_timeout(socketTimeout.count());
    server->set_payload_max_length(maxBody);
    // SO_REUSEADDR alone: a restarted program gets its port back at once,
    // but a second program on the same port is refused (httplib's default
    // adds SO_REUSEPORT, which would let both listen and share the visitors).
    // Should either call fail, the socket keeps the system's defaults.
    server->set_socket_options([](int socket) {
        const int yes = 1;
        static_cast<void>(::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes));
        static_cast<void>(::fcntl(socket, F_SETFD, FD_CLOEXEC));
    });
    server->set_default_headers({{"X-Content-Type-Options", "nosniff"},
                                 {"X-Frame-Options", "DENY"},
                                 {"Referrer-Policy", "no-referrer"},
                                 {"Cache-Control", "no-store"}});
    addRoutes();
    boundPort =
        settings.port == 0
            ? server->bind_to_any_port(settings.bindAddress)
            : (server->bind_to_port(settings.bindAddress, settings.port) ? settings.port : -1);
    if (boundPort <= 0) {
        throw std::runtime_error("cannot listen on " + settings.bindAddress + ":" +
                                 std::to_string(settings.port) +
                                 " (is the port taken, or the address not this machine's?)");
    }
    rules = std::make_unique<AccessRules>(settings.hostNames, boundPort, settings.token);
    listener = std::thread([this] {
        try {
            server->listen_after_bind();
        } catch (...) {
            // The server has stopped serving; serving() says so.
        }
    });
    if (!started->waitFor(startTimeout)) {
        stop();
        throw std::runtime_error("the web server did not start");
    }
}

WebServer::~WebServer() {
    stop();
}

bool WebServer::serving() const {
    return server->is_running();
}

void WebServer::stop() {
    hub.close();
    server->stop();
    if (listener.joinable()) {
        listener.join();
    }
}

void WebServer::addRoutes() {
    server->set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            return admitted(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                               : httplib::Server::HandlerResponse::Handled;
        });
    server->set_error_handler([](const httplib::Request& /*request*/, httplib::Response& response) {
        if (response.body.empty()) {
            response.set_content(RobotJson::error(reasonOf(response.status)), jsonType);
        }
    });
    server->set_exception_handler([](const httplib::Request& /*request*/,
                                     httplib::Response& response, std::exception_ptr error) {
        std::string message = "the server failed";
        try {
            std::rethrow_exception(std::move(error));
        } catch (const std::exception& failure) {
            message += std::string(": ") + failure.what();
        } catch (...) {
        }
        fail(response, 500, message);
    });
    const auto asset = [](std::string_view body, const char* type) {
        return [body, type](const httplib::Request& /*request*/, httplib::Response& response) {
            response.set_content(body.data(), body.size(), type);
            response.set_header("Content-Security-Policy",
                                "default-src 'self'; img-src 'self' blob: data:; "
                                "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
        };
    };
    server->Get("/", asset(PageAssets::html, "text/html; charset=utf-8"));
    server->Get("/page.js", asset(PageAssets::script, "text/javascript; charset=utf-8"));
    server->Get("/page.css", asset(PageAssets::style, "text/css; charset=utf-8"));
    server->Get("/api/state", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(RobotJson::state(robot.status()), jsonType);
    });
    server->Get("/api/map.svg", [this](const httplib::Request&, httplib::Response& response) {
        const auto picture = robot.picture();
        if (!picture) {
            fail(response, 503, "the room has not been seen yet");
            response.set_header("Retry-After", "1");
            return;
        }
        response.set_content(RoomSvgRenderer::render(*picture), "image/svg+xml");
    });
    server->Post("/api/command",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     command(request, response);
                 });
    server->Get("/events",
                [this](const httplib::Request&, httplib::Response& response) { events(response); });
    server->Get("/login", [this](const httplib::Request& request, httplib::Response& response) {
        login(request, response);
    });
}

bool WebServer::admitted(const httplib::Request& request, httplib::Response& response) const {
    const std::string host = request.get_header_value("Host");
    if (!rules->hostAllowed(host)) {
        fail(response, 403, "the Host header '" + host + "' does not name this robot");
        return false;
    }
    if (!rules->originAllowed(request.get_header_value("Origin"), host)) {
        fail(response, 403, "requests from other sites' pages are refused");
        return false;
    }
    if (request.path != "/login" && !rules->authorized(request.get_header_value("Authorization"),
                                                       request.get_header_value("Cookie"))) {
        fail(response, 401, "this robot wants its token: open /login?token=TOKEN");
        response.set_header("WWW-Authenticate", "Bearer");
        return false;
    }
    const auto* const route = std::find_if(routes.begin(), routes.end(), [&](const Route& entry) {
        return request.path == entry.path;
    });
    if (route == routes.end()) {
        fail(response, 404, "no such page");
        return false;
    }
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    if (method != route->method) {
        fail(response, 405, "use " + std::string(route->method) + " for " + route->path);
        response.set_header("Allow", route->method == std::string("GET") ? "GET, HEAD" : "POST");
        return false;
    }
    // No HTML form can send this type: a command comes from a script of a
    // page that the Origin check let in, or from a program.
    if (method == "POST" && mediaType(request.get_header_value("Content-Type")) != jsonType) {
        fail(response, 415, "a command wants Content-Type: application/json");
        return false;
    }
    return true;
}

void WebServer::command(const httplib::Request& request, httplib::Response& response) {
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        fail(response, 400, "the body is not a JSON object");
        return;
    }
    const auto word = body.find("command");
    if (word == body.end() || !word->is_string()) {
        fail(response, 400, "the body wants {\"command\": WORD}");
        return;
    }
    const auto named = commandNamed(word->get<std::string>());
    if (!named) {
        fail(response, 400,
             "unknown command; the commands are start, stop, pause, return_to_base, power_on "
             "and power_off");
        return;
    }
    response.set_content(RobotJson::state(robot.apply(*named)), jsonType);
}

void WebServer::events(httplib::Response& response) {
    std::shared_ptr<EventHub::Stream> stream = hub.open();
    if (!stream) {
        fail(response, 503, "too many event streams are open; try again later");
        response.set_header("Retry-After", "5");
        return;
    }
    auto starting = std::make_shared<bool>(true);
    response.set_chunked_content_provider(
        "text/event-stream", [stream, starting](std::size_t /*offset*/, httplib::DataSink& sink) {
            if (*starting) {
                *starting = false;
                return sink.write(streamStart.data(), streamStart.size());
            }
            const auto frames = stream->next(keepAlive);
            if (!frames) {
                sink.done();
                return true;
            }
            if (frames->empty()) {
                return sink.write(keepAliveLine.data(), keepAliveLine.size());
            }
            return std::all_of(frames->begin(), frames->end(), [&](const EventHub::Frame& frame) {
                return sink.write(frame->data(), frame->size());
            });
        });
}

void WebServer::login(const httplib::Request& request, httplib::Response& response) const {
    if (rules->needsToken()) {
        if (!rules->tokenMatches(request.get_param_value("token"))) {
            fail(response, 401, "that is not this robot's token");
            response.set_header("WWW-Authenticate", "Bearer");
            return;
        }
        response.set_header("Set-Cookie", rules->cookie());
    }
    // Away from the address with the token in it.
    response.set_redirect("/", 303);
}
