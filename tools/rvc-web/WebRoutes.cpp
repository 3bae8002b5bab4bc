#include "WebRoutes.h"

#include "KnownRooms.h"
#include "PageAssets.h"
#include "RobotCommand.h"
#include "RobotJson.h"
#include "RoomSvgRenderer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

namespace http = boost::beast::http;

namespace {

constexpr const char* jsonType = "application/json";
constexpr const char* htmlType = "text/html; charset=utf-8";
constexpr const char* scriptType = "text/javascript; charset=utf-8";
constexpr const char* styleType = "text/css; charset=utf-8";
constexpr const char* robotsPrefix = "/robots/";

// Nothing but the page's own files; never inside another site's frame.
constexpr const char* pagePolicy = "default-src 'self'; img-src 'self' blob: data:; "
                                   "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

WebRoutes::Response answerWith(http::status status, std::string body, const char* type) {
    WebRoutes::Response response{status, 11};
    response.set(http::field::content_type, type);
    response.body() = std::move(body);
    return response;
}

WebRoutes::Response pageOf(std::string_view body, const char* type) {
    WebRoutes::Response response = answerWith(http::status::ok, std::string(body), type);
    response.set("Content-Security-Policy", pagePolicy);
    return response;
}

WebRoutes::Handler asset(std::string_view body, const char* type) {
    return [body, type](const WebRoutes::Request& /*request*/) {
        return pageOf(body, type);
    };
}

// The list of several robots: each one's page and its state when asked; its
// script keeps it up to date and adds the buttons. Ids are letters, digits,
// '_' and '-', safe in HTML as they are; names are a person's, escaped.
std::string listPage(const std::vector<RobotJson::Listed>& robots) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>Robot vacuums</title>\n<link rel=\"icon\" href=\"data:,\">\n"
                       "<link rel=\"stylesheet\" href=\"/page.css\">\n"
                       "<script src=\"/list.js\" defer></script>\n</head>\n<body>\n"
                       "<header><h1>Robot vacuums</h1>\n<p id=\"connection\" class=\"connection\" "
                       "role=\"status\" hidden></p></header>\n<main class=\"fleet\">\n<section>\n"
                       "<ul class=\"robots\" id=\"robots\">\n";
    for (const auto& [id, name, status] : robots) {
        page.append("<li data-state=\"")
            .append(RobotStatus::word(status.activity))
            .append("\"><a href=\"/robots/")
            .append(id)
            .append("/\">")
            .append(RoomSvgRenderer::escaped(name))
            .append("</a>: <span class=\"robot-state\">")
            .append(RobotStatus::word(status.activity))
            .append(", ")
            .append(std::to_string(status.cleanedPercent))
            .append(" % of the floor cleaned</span></li>\n");
    }
    return page + "</ul>\n</section>\n</main>\n</body>\n</html>\n";
}

// The media type of a Content-Type, without its parameters, in lower case.
std::string mediaType(std::string_view contentType) {
    std::string type(contentType.substr(0, contentType.find(';')));
    type.erase(std::remove(type.begin(), type.end(), ' '), type.end());
    std::transform(type.begin(), type.end(), type.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return type;
}

std::string_view pathOf(const WebRoutes::Head& head) {
    const std::string_view target(head.target().data(), head.target().size());
    return target.substr(0, target.find('?'));
}

std::string_view field(const WebRoutes::Head& head, http::field name) {
    const auto value = head[name];
    return {value.data(), value.size()};
}

// Where a key came twice in one object; nlohmann-json would keep the last.
class DuplicateKeys {
public:
    bool operator()(int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        const auto level = static_cast<std::size_t>(depth);
        if (event == nlohmann::json::parse_event_t::object_start) {
            keys.resize(level + 1);
            keys[level].clear();
        } else if (event == nlohmann::json::parse_event_t::key && level > 0 &&
                   level <= keys.size()) {
            found = found || !keys[level - 1].insert(parsed.get<std::string>()).second;
        }
        return true;
    }
    bool found = false;

private:
    std::vector<std::set<std::string>> keys;
};

// The body as one JSON object, read strictly: no byte-order mark, no NUL
// (after which another reader would see something else) and no key twice.
std::optional<nlohmann::json> objectOf(const std::string& body) {
    if (body.find('\0') != std::string::npos || body.rfind("\xEF\xBB\xBF", 0) == 0) {
        return std::nullopt;
    }
    DuplicateKeys duplicates;
    nlohmann::json parsed = nlohmann::json::parse(
        body,
        [&duplicates](int depth, nlohmann::json::parse_event_t event, nlohmann::json& value) {
            return duplicates(depth, event, value);
        },
        false);
    if (parsed.is_discarded() || !parsed.is_object() || duplicates.found) {
        return std::nullopt;
    }
    return parsed;
}

WebRoutes::Response commandFor(const WebRoutes::Robot& robot, const WebRoutes::Request& request) {
    const auto read = objectOf(request.body());
    if (!read) {
        return WebRoutes::error(http::status::bad_request, "the body is not a JSON object");
    }
    const nlohmann::json& body = *read;
    const auto word = body.find("command");
    if (word == body.end() || !word->is_string()) {
        return WebRoutes::error(http::status::bad_request, "the body wants {\"command\": WORD}");
    }
    const auto named = commandNamed(word->get<std::string>());
    if (!named) {
        return WebRoutes::error(http::status::bad_request,
                                "unknown command; the commands are start, stop, pause, "
                                "return_to_base, carry_to_dock, power_on and power_off");
    }
    return answerWith(http::status::ok, RobotJson::state(robot.service->apply(*named)), jsonType);
}

// At most as many ids as rooms a person would pick at once.
constexpr std::size_t maxRoomIds = 64;

// The ids of {"rooms": [ID, ...]}, whole numbers from 1, each once, in the
// order given; nothing when the body is not that.
std::optional<std::vector<int>> roomIdsOf(const std::string& text) {
    const auto body = objectOf(text);
    const auto list = body ? body->find("rooms") : nlohmann::json::const_iterator{};
    if (!body || list == body->end() || !list->is_array() || list->size() > maxRoomIds) {
        return std::nullopt;
    }
    std::vector<int> ids;
    for (const nlohmann::json& id : *list) {
        if (!id.is_number_integer() || id.get<std::int64_t>() < 1 ||
            id.get<std::int64_t>() > std::numeric_limits<int>::max() ||
            std::find(ids.begin(), ids.end(), id.get<int>()) != ids.end()) {
            return std::nullopt;
        }
        ids.push_back(id.get<int>());
    }
    return ids;
}

// A job of the rooms given, in that order ([] the whole floor), or the
// robot's refusal in words, nothing changed.
WebRoutes::Response cleanRoomsFor(const WebRoutes::Robot& robot,
                                  const WebRoutes::Request& request) {
    const auto ids = roomIdsOf(request.body());
    if (!ids) {
        return WebRoutes::error(http::status::bad_request,
                                "the body wants {\"rooms\": [ID, ...]}, each id a room's whole "
                                "number, given once, at most " +
                                    std::to_string(maxRoomIds));
    }
    const std::string refusal = robot.service->cleanRooms(*ids);
    if (!refusal.empty()) {
        return WebRoutes::error(http::status::conflict, refusal);
    }
    return answerWith(http::status::ok, RobotJson::state(robot.service->status()), jsonType);
}

std::string withoutEndBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// {"id": ID, "name": NAME}: the room renamed, or why not in words.
WebRoutes::Response renameRoomFor(const WebRoutes::Robot& robot,
                                  const WebRoutes::Request& request) {
    const auto body = objectOf(request.body());
    const auto id = body ? body->find("id") : nlohmann::json::const_iterator{};
    const auto name = body ? body->find("name") : nlohmann::json::const_iterator{};
    if (!body || id == body->end() || !id->is_number_integer() || name == body->end() ||
        !name->is_string() || id->get<std::int64_t>() < 1 ||
        id->get<std::int64_t>() > std::numeric_limits<int>::max()) {
        return WebRoutes::error(http::status::bad_request,
                                R"(the body wants {"id": ID, "name": NAME})");
    }
    const std::string given = withoutEndBlanks(name->get<std::string>());
    if (!KnownRooms::isGoodName(given)) {
        return WebRoutes::error(http::status::bad_request,
                                "a room's name is 1 to " +
                                    std::to_string(KnownRooms::maxNameBytes) +
                                    " bytes, without control characters");
    }
    if (!robot.service->renameRoom(id->get<int>(), given)) {
        return WebRoutes::error(http::status::not_found,
                                "this robot's map has no room " + std::to_string(id->get<int>()));
    }
    return answerWith(http::status::ok, RobotJson::state(robot.service->status()), jsonType);
}

WebRoutes::Response mapOf(const WebRoutes::Robot& robot) {
    const auto picture = robot.service->picture();
    if (!picture) {
        WebRoutes::Response response =
            WebRoutes::error(http::status::service_unavailable, "the room has not been seen yet");
        response.set(http::field::retry_after, "1");
        return response;
    }
    return answerWith(http::status::ok, RoomSvgRenderer::render(*picture), "image/svg+xml");
}

} // namespace

WebRoutes::WebRoutes(std::vector<Robot> robots, const AccessRules& rules, std::ostream& notices)
    : served(std::move(robots)), rules(rules), names(notices) {
    if (served.empty()) {
        throw std::invalid_argument("a web server wants a robot");
    }
    for (std::size_t index = 0; index < served.size(); ++index) {
        const Robot& robot = served[index];
        if (robot.folder) {
            names.keepIn(robot.service->id(), robot.folder);
        }
        declareRobot(served.size() == 1 ? "" : robotsPrefix + robot.service->id(), robot,
                     index + 1);
    }
    declareServer();
}

void WebRoutes::declareRobot(const std::string& prefix, const Robot& robot, std::size_t lane) {
    const auto get = http::verb::get;
    routes.push_back({prefix + "/", get, asset(PageAssets::html, htmlType), nullptr, true});
    routes.push_back({prefix + "/page.js", get, asset(PageAssets::script, scriptType)});
    routes.push_back({prefix + "/page.css", get, asset(PageAssets::style, styleType)});
    routes.push_back({prefix + "/events", get, nullptr, robot.hub});
    routes.push_back({prefix + "/api/state", get, [&robot](const Request& /*request*/) {
                          return answerWith(http::status::ok,
                                            RobotJson::state(robot.service->status()), jsonType);
                      }});
    routes.push_back({prefix + "/api/map.svg", get, [&robot](const Request& /*request*/) {
                          return mapOf(robot);
                      }});
    Route command{prefix + "/api/command", http::verb::post, [&robot](const Request& request) {
                      return commandFor(robot, request);
                  }};
    command.lane = lane;
    routes.push_back(std::move(command));
    routes.push_back(
        {prefix + "/api/name", http::verb::post, [this, &robot](const Request& request) {
             return rename(robot, request);
         }});
    declareJobs(prefix, robot, lane);
}

// A job of rooms is a command: in the robot's lane, after those before it.
void WebRoutes::declareJobs(const std::string& prefix, const Robot& robot, std::size_t lane) {
    Route rooms{prefix + "/api/clean-rooms", http::verb::post, [&robot](const Request& request) {
                    return cleanRoomsFor(robot, request);
                }};
    rooms.lane = lane;
    routes.push_back(std::move(rooms));
    routes.push_back(
        {prefix + "/api/room-name", http::verb::post, [&robot](const Request& request) {
             return renameRoomFor(robot, request);
         }});
    routes.push_back({prefix + "/api/history", http::verb::get, [&robot](const Request&) {
                          return answerWith(http::status::ok,
                                            RobotJson::history(robot.service->history()), jsonType);
                      }});
}

WebRoutes::Response WebRoutes::rename(const Robot& robot, const Request& request) const {
    const auto body = objectOf(request.body());
    const auto name = body ? body->find("name") : nlohmann::json::const_iterator{};
    if (!body || name == body->end() || !name->is_string()) {
        return error(http::status::bad_request, "the body wants {\"name\": NAME}");
    }
    const std::string id = robot.service->id();
    if (!names.rename(id, name->get<std::string>())) {
        return error(http::status::bad_request, "a name is at most " +
                                                    std::to_string(RobotNames::maxBytes) +
                                                    " bytes, without control characters");
    }
    return answerWith(http::status::ok,
                      RobotJson::listed({id, names.nameOf(id), robot.service->status()}), jsonType);
}

void WebRoutes::declareServer() {
    const auto get = http::verb::get;
    routes.push_back(
        {"/login", get, asset(PageAssets::loginHtml, htmlType), nullptr, false, Access::open});
    routes.push_back({"/login", http::verb::post,
                      [this](const Request& request) { return login(request); }, nullptr, false,
                      Access::open});
    routes.push_back({"/login.js", get, asset(PageAssets::loginScript, scriptType), nullptr, false,
                      Access::open});
    // The login form looks like the page it opens: the style, nothing secret, is open too.
    routes.push_back(
        {"/login.css", get, asset(PageAssets::style, styleType), nullptr, false, Access::open});
    if (served.size() > 1) {
        routes.push_back(
            {"/", get,
             [this](const Request& /*request*/) { return pageOf(listPage(statuses()), htmlType); },
             nullptr, true});
        routes.push_back({"/page.css", get, asset(PageAssets::style, styleType)});
        routes.push_back({"/list.js", get, asset(PageAssets::listScript, scriptType)});
        routes.push_back({"/api/robots", get, [this](const Request& /*request*/) {
                              return answerWith(http::status::ok, RobotJson::list(statuses()),
                                                jsonType);
                          }});
    }
}

WebRoutes::Response WebRoutes::error(http::status status, const std::string& message) {
    return answerWith(status, RobotJson::error(message), jsonType);
}

std::vector<RobotJson::Listed> WebRoutes::statuses() const {
    std::vector<RobotJson::Listed> all;
    for (const Robot& robot : served) {
        const std::string id = robot.service->id();
        all.push_back({id, names.nameOf(id), robot.service->status()});
    }
    return all;
}

const WebRoutes::Route* WebRoutes::routeOf(std::string_view path) const {
    const auto found = std::find_if(routes.begin(), routes.end(),
                                    [&](const Route& route) { return route.path == path; });
    return found == routes.end() ? nullptr : &*found;
}

WebRoutes::Decision WebRoutes::decide(const Head& head, const std::string& client) const {
    const Route* route = routeOf(pathOf(head));
    // In this order, each only once those before it let the request through.
    const std::array<std::function<std::optional<Response>()>, 5> checks{
        [&] { return malformed(head); }, [&] { return foreign(head); },
        [&] { return unauthorized(head, route); }, [&] { return misrouted(head, route); },
        [&] {
            return tooManyLogins(head, *route, client);
        }};
    for (const auto& check : checks) {
        if (auto refusal = check()) {
            return {std::move(refusal), nullptr, 0};
        }
    }
    if (route->hub != nullptr && head.method() == http::verb::head) {
        // What a stream would start with, and no stream.
        return {answerWith(http::status::ok, {}, "text/event-stream"), nullptr, 0};
    }
    const auto same = std::find_if(routes.begin(), routes.end(), [&](const Route& other) {
        return other.path == route->path && other.method == head.method();
    });
    return {std::nullopt, route->hub, same == routes.end() ? 0 : same->lane};
}

std::optional<WebRoutes::Response> WebRoutes::tooManyLogins(const Head& head, const Route& route,
                                                            const std::string& client) const {
    if (head.method() != http::verb::post || route.path != "/login" ||
        logins.take(client, LoginAttempts::Clock::now())) {
        return std::nullopt;
    }
    Response response = error(http::status::too_many_requests,
                              "too many tries to log in from this address; try again later");
    response.set(http::field::retry_after, "1");
    return response;
}

std::optional<WebRoutes::Response> WebRoutes::malformed(const Head& head) const {
    // Of two, which one counts is anybody's guess: a proxy may take the other.
    if (head.count(http::field::host) > 1) {
        return error(http::status::bad_request, "a request names one Host");
    }
    if (head.count(http::field::origin) > 1) {
        return error(http::status::bad_request, "a request names one Origin");
    }
    if (head.count(http::field::content_length) > 1) {
        return error(http::status::bad_request, "a request gives one Content-Length");
    }
    if (static_cast<std::size_t>(std::distance(head.begin(), head.end())) > maxFields) {
        return error(http::status::request_header_fields_too_large,
                     "a request has at most 100 header fields");
    }
    // Only chunked is understood; a body in any other coding would be
    // read as the next request.
    if (head.count(http::field::transfer_encoding) > 0 &&
        !boost::beast::iequals(head[http::field::transfer_encoding], "chunked")) {
        return error(http::status::not_implemented, "only the chunked transfer coding is known");
    }
    return std::nullopt;
}

std::optional<WebRoutes::Response> WebRoutes::foreign(const Head& head) const {
    const std::string host(field(head, http::field::host));
    if (!rules.hostAllowed(host)) {
        return error(http::status::forbidden,
                     "the Host header '" + host + "' does not name this robot");
    }
    if (!rules.originAllowed(field(head, http::field::origin), host)) {
        return error(http::status::forbidden, "requests from other sites' pages are refused");
    }
    return std::nullopt;
}

std::optional<WebRoutes::Response> WebRoutes::unauthorized(const Head& head,
                                                           const Route* route) const {
    const bool open = route != nullptr && route->access == Access::open;
    if (open || rules.authorized(field(head, http::field::authorization),
                                 field(head, http::field::cookie))) {
        return std::nullopt;
    }
    // A person gets the form that asks for the token; a program the error.
    Response response =
        route != nullptr && route->page
            ? pageOf(PageAssets::loginHtml, htmlType)
            : error(http::status::unauthorized, "this robot wants its token: log in at /login");
    response.result(http::status::unauthorized);
    response.set(http::field::www_authenticate, "Bearer");
    return response;
}

std::optional<WebRoutes::Response> WebRoutes::misrouted(const Head& head,
                                                        const Route* route) const {
    const std::string path(pathOf(head));
    if (route == nullptr) {
        if (served.size() > 1 && routeOf(path + "/") != nullptr) {
            // The page's own addresses are relative to the folder.
            Response response =
                error(http::status::permanent_redirect, "the page is at " + path + "/");
            response.set(http::field::location, path + "/");
            return response;
        }
        return error(http::status::not_found, "no such page");
    }
    const http::verb method = head.method() == http::verb::head ? http::verb::get : head.method();
    const auto same = std::find_if(routes.begin(), routes.end(), [&](const Route& other) {
        return other.path == path && other.method == method;
    });
    if (same == routes.end()) {
        Response response =
            error(http::status::method_not_allowed,
                  "use " + std::string(http::to_string(route->method)) + " for " + path);
        response.set(http::field::allow, route->method == http::verb::get ? "GET, HEAD" : "POST");
        return response;
    }
    // No HTML form can send this type: a POST comes from a script of a page
    // that the Origin check let in, or from a program.
    if (method == http::verb::post &&
        mediaType(field(head, http::field::content_type)) != jsonType) {
        return error(http::status::unsupported_media_type,
                     "a POST wants Content-Type: application/json");
    }
    return std::nullopt;
}

WebRoutes::Response WebRoutes::answer(const Request& request) const {
    const std::string_view path = pathOf(request.base());
    const http::verb method =
        request.method() == http::verb::head ? http::verb::get : request.method();
    const auto route = std::find_if(routes.begin(), routes.end(), [&](const Route& entry) {
        return entry.path == path && entry.method == method && entry.handler;
    });
    if (route == routes.end()) {
        return error(http::status::not_found, "no such page");
    }
    try {
        return route->handler(request);
    } catch (const std::exception& failure) {
        return error(http::status::internal_server_error,
                     std::string("the server failed: ") + failure.what());
    } catch (...) {
        return error(http::status::internal_server_error, "the server failed");
    }
}

WebRoutes::Response WebRoutes::login(const Request& request) const {
    const nlohmann::json body = objectOf(request.body()).value_or(nlohmann::json::object());
    const auto token = body.find("token");
    if (rules.needsToken() && (token == body.end() || !token->is_string() ||
                               !rules.tokenMatches(token->get<std::string>()))) {
        Response response = error(http::status::unauthorized, "that is not this robot's token");
        response.set(http::field::www_authenticate, "Bearer");
        return response;
    }
    Response response = answerWith(http::status::ok, R"({"login":"ok"})", jsonType);
    if (rules.needsToken()) {
        response.set(http::field::set_cookie, rules.cookie());
    }
    return response;
}
