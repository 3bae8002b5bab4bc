#pragma once

#include "AccessRules.h"
#include "EventHub.h"
#include "RobotJson.h"
#include "RobotNames.h"
#include "RobotService.h"

#include <boost/beast/http.hpp>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The page's routes, each declared once with its method, and the checks a
// request's head passes before its body is read: its fields, the Host, the
// Origin, the token, the path, the method and a command's type.
//
// Any thread may ask: the routes are fixed once made, and the robots' names,
// the one thing a request changes, keep their own lock. decide() never
// waits; answer() waits for the robot and never throws (a failure is a 500
// answer).
class WebRoutes {
public:
    using Head = boost::beast::http::request_header<>;
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    using Response = boost::beast::http::response<boost::beast::http::string_body>;

    static constexpr std::size_t maxFields = 100;

    // A robot and the events of its page.
    struct Robot {
        RobotService* service = nullptr;
        EventHub* hub = nullptr;
    };

    // What a request's head leads to: a refusal (or an answer that needs
    // nothing more, such as a stream's head alone), sent before the
    // connection closes with the body unread; or the events of a robot to
    // stream; or, with neither, an answer() once the body is read.
    struct Decision {
        std::optional<Response> refusal;
        EventHub* stream = nullptr;
    };

    // One robot's page at the root; several robots' at /robots/ID/, with a
    // list of them at the root. Throws std::invalid_argument for none.
    WebRoutes(std::vector<Robot> robots, const AccessRules& rules);
    virtual ~WebRoutes() = default;
    WebRoutes(const WebRoutes&) = delete;
    WebRoutes& operator=(const WebRoutes&) = delete;
    WebRoutes(WebRoutes&&) = delete;
    WebRoutes& operator=(WebRoutes&&) = delete;

    Decision decide(const Head& head) const;
    Response answer(const Request& request) const;
    const std::vector<Robot>& robots() const { return served; }

    // A JSON {"error": message}.
    static Response error(boost::beast::http::status status, const std::string& message);

    using Handler = std::function<Response(const Request&)>;

private:
    enum class Access { token, open };
    struct Route {
        std::string path;
        boost::beast::http::verb method; // GET also answers HEAD
        Handler handler;                 // none: the stream of `hub`
        EventHub* hub = nullptr;
        bool page = false; // a person's page: asked for the token by a form
        Access access = Access::token;
    };

    void declareRobot(const std::string& prefix, const Robot& robot);
    void declareServer();
    const Route* routeOf(std::string_view path) const;
    std::optional<Response> malformed(const Head& head) const;
    std::optional<Response> foreign(const Head& head) const;
    std::optional<Response> unauthorized(const Head& head, const Route* route) const;
    std::optional<Response> misrouted(const Head& head, const Route* route) const;
    Response login(const Request& request) const;
    Response rename(const Robot& robot, const Request& request) const;
    std::vector<RobotJson::Listed> statuses() const;

    std::vector<Robot> served;
    AccessRules rules;
    std::vector<Route> routes;
    mutable RobotNames names;
};
