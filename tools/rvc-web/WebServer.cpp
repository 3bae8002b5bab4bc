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
#include <string_view>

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

// A robot's own: at the root for one robot, below /robots/ID for several.
constexpr std::array<Route, 7> robotRoutes = {{{"/", "GET"},
                                               {"/page.js", "GET"},
                                               {"/page.css", "GET"},
                                               {"/events", "GET"},
                                               {"/api/state", "GET"},
                                               {"/api/map.svg", "GET"},
                                               {"/api/command", "POST"}}};
// The server's own; the list of robots only where there are several.
constexpr Route loginRoute = {"/login", "GET"};
constexpr std::array<Route, 3> listRoutes = {
    {{"/", "GET"}, {"/page.css", "GET"}, {"/api/robots", "GET"}}};
constexpr const char* robotsPrefix = "/robots/";

template <std::size_t count>
const Route* routeOf(const std::array<Route, count>& table, const std::string& path) {
    const auto* const found = std::find_if(table.begin(), table.end(),
                                           [&](const Route& entry) { return path == entry.path; });
    return found == table.end() ? nullptr : found;
}

// Nothing but the page's own files; never inside another site's frame.
constexpr const char* pagePolicy = "default-src 'self'; img-src 'self' blob: data:; "
                                   "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

// The list of several robots: each one's page and its state when asked.
// Ids are letters, digits, '_' and '-', safe in HTML as they are.
std::string listPage(const std::vector<std::pair<std::string, RobotStatus>>& robots) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>Robot vacuums</title>\n<link rel=\"icon\" href=\"data:,\">\n"
                       "<link rel=\"stylesheet\" href=\"/page.css\">\n</head>\n<body>\n"
                       "<header><h1>Robot vacuums</h1></header>\n<main>\n<section>\n"
                       "<ul class=\"robots\">\n";
    for (const auto& [id, status] : robots) {
        page.append("<li><a href=\"/robots/")
            .append(id)
            .append("/\">")
            .append(id)
            .append("</a>: ")
            .append(RobotStatus::word(status.activity))
            .append(", ")
            .append(std::to_string(status.cleanedPercent))
            .append(" % cleaned</li>\n");
    }
    return page + "</ul>\n</section>\n</main>\n</body>\n</html>\n";
}

// A route's path as a pattern of httplib's, below `prefix`.
std::string patternOf(const std::string& prefix, const char* path) {
    std::string pattern = prefix;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '.') {
            pattern += '\\';
        }
        pattern += *c;
    }
    return pattern;
}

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

WebServer::WebServer(const Settings& settings, std::vector<Robot> robots)
    : robots(std::move(robots)), server(std::make_unique<httplib::Server>()) {
    if (this->robots.empty()) {
        throw std::invalid_argument("a web server wants a robot");
    }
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
    // One request a connection: the body of a request refused before its
    // route is never read, and left on a connection that stays open it
    // would be taken for the next request, one that no check has seen
    // (another site's page chooses that body).
    server->set_keep_alive_max_count(1);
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
    for (const Robot& robot : robots) {
        robot.hub->close();
    }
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
            response.set_header("Content-Security-Policy", pagePolicy);
        };
    };
    // One robot's routes at the root; several robots' below /robots/ID/.
    const std::string prefix = robots.size() == 1 ? "" : "/robots/[A-Za-z0-9_-]+";
    const auto at = [&](const char* path) {
        return patternOf(prefix, path);
    };
    server->Get(at("/"), asset(PageAssets::html, "text/html; charset=utf-8"));
    server->Get(at("/page.js"), asset(PageAssets::script, "text/javascript; charset=utf-8"));
    server->Get(at("/page.css"), asset(PageAssets::style, "text/css; charset=utf-8"));
    server->Get(
        at("/api/state"), [this](const httplib::Request& request, httplib::Response& response) {
            response.set_content(RobotJson::state(robotFor(request).service->status()), jsonType);
        });
    server->Get(at("/api/map.svg"),
                [this](const httplib::Request& request, httplib::Response& response) {
                    const auto picture = robotFor(request).service->picture();
                    if (!picture) {
                        fail(response, 503, "the room has not been seen yet");
                        response.set_header("Retry-After", "1");
                        return;
                    }
                    response.set_content(RoomSvgRenderer::render(*picture), "image/svg+xml");
                });
    server->Post(at("/api/command"),
                 [this](const httplib::Request& request, httplib::Response& response) {
                     command(robotFor(request), request, response);
                 });
    server->Get(at("/events"),
                [this](const httplib::Request& request, httplib::Response& response) {
                    events(robotFor(request), response);
                });
    server->Get(loginRoute.path, [this](const httplib::Request& request,
                                        httplib::Response& response) { login(request, response); });
    if (robots.size() > 1) {
        server->Get("/", [this](const httplib::Request&, httplib::Response& response) {
            const std::string page = listPage(statuses());
            response.set_content(page, "text/html; charset=utf-8");
            response.set_header("Content-Security-Policy", pagePolicy);
        });
        server->Get(patternOf("", "/page.css"),
                    asset(PageAssets::style, "text/css; charset=utf-8"));
        server->Get("/api/robots", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(RobotJson::list(statuses()), jsonType);
        });
    }
}

std::vector<std::pair<std::string, RobotStatus>> WebServer::statuses() const {
    std::vector<std::pair<std::string, RobotStatus>> all;
    for (const Robot& robot : robots) {
        all.emplace_back(robot.service->id(), robot.service->status());
    }
    return all;
}

const WebServer::Robot* WebServer::robotNamed(const std::string& path, std::string& rest) const {
    if (robots.size() == 1) {
        rest = path;
        return &robots.front();
    }
    const std::size_t prefix = std::string_view(robotsPrefix).size();
    if (path.compare(0, prefix, robotsPrefix) != 0) {
        return nullptr;
    }
    const std::size_t slash = std::min(path.find('/', prefix), path.size());
    const std::string id = path.substr(prefix, slash - prefix);
    rest = path.substr(slash);
    const auto found = std::find_if(robots.begin(), robots.end(),
                                    [&](const Robot& robot) { return robot.service->id() == id; });
    return found == robots.end() ? nullptr : &*found;
}

const WebServer::Robot& WebServer::robotFor(const httplib::Request& request) const {
    std::string rest;
    const Robot* robot = robotNamed(request.path, rest);
    // The pre-routing check let only a known robot's path through.
    return robot != nullptr ? *robot : robots.front();
}

const char* WebServer::routeMethod(const httplib::Request& request,
                                   httplib::Response& response) const {
    if (request.path == loginRoute.path) {
        return loginRoute.method;
    }
    if (robots.size() > 1) {
        if (const Route* route = routeOf(listRoutes, request.path)) {
            return route->method;
        }
    }
    std::string rest;
    if (robotNamed(request.path, rest) != nullptr) {
        if (rest.empty()) {
            // The page's own addresses are relative to the folder.
            response.set_redirect(request.path + "/", 308);
            return nullptr;
        }
        if (const Route* route = routeOf(robotRoutes, rest)) {
            return route->method;
        }
    }
    fail(response, 404, "no such page");
    return nullptr;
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
    const char* const allowed = routeMethod(request, response);
    if (allowed == nullptr) {
        return false;
    }
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    if (method != allowed) {
        fail(response, 405, "use " + std::string(allowed) + " for " + request.path);
        response.set_header("Allow", allowed == std::string("GET") ? "GET, HEAD" : "POST");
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

void WebServer::command(const Robot& robot, const httplib::Request& request,
                        httplib::Response& response) {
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
    response.set_content(RobotJson::state(robot.service->apply(*named)), jsonType);
}

void WebServer::events(const Robot& robot, httplib::Response& response) {
    // Every robot's streams count against the one limit.
    std::shared_ptr<EventHub::Stream> stream;
    if (openStreams.fetch_add(1) < maxStreams) {
        stream = robot.hub->open();
    }
    if (!stream) {
        --openStreams;
        fail(response, 503, "too many event streams are open; try again later");
        response.set_header("Retry-After", "5");
        return;
    }
    auto starting = std::make_shared<bool>(true);
    response.set_chunked_content_provider(
        "text/event-stream",
        [stream, starting](std::size_t /*offset*/, httplib::DataSink& sink) {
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
        },
        [this](bool /*success*/) { --openStreams; });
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
