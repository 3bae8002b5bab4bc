#pragma once

#include "AccessRules.h"
#include "EventHub.h"
#include "LoginAttempts.h"
#include "RobotJson.h"
#include "RobotNames.h"
#include "RobotService.h"

#include <boost/beast/http.hpp>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The page's routes, each declared once with its method, and the checks a
// request's head passes before its body is read: its fields, the Host, the
// Origin, the token, the path, the method and a command's type.
//
// Any thread may ask: the routes are fixed once made, and the count of
// login tries and the robots' names, the two things a request changes here
// (the robots keep their own rooms and jobs), keep their own locks.
// decide() never waits; answer() waits for the robot, or for a name's or a
// room's name's write, and never throws (a failure is a 500 answer).
class WebRoutes {
public:
    using Head = boost::beast::http::request_header<>;
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    using Response = boost::beast::http::response<boost::beast::http::string_body>;

    static constexpr std::size_t maxFields = 100;

    // A robot, the events of its page and its state folder (nullptr:
    // nothing kept).
    struct Robot {
        RobotService* service = nullptr;
        EventHub* hub = nullptr;
        std::shared_ptr<StateFolder> folder;
    };

    // What a request's head leads to: a refusal (or an answer that needs
    // nothing more, such as a stream's head alone), sent before the
    // connection closes with the body unread; or the events of a robot to
    // stream; or, with neither, an answer() once the body is read, made in
    // `lane`: 0 beside every other answer, N + 1 after the commands to robot
    // N that came before (see AnswerWorkers).
    struct Decision {
        std::optional<Response> refusal;
        EventHub* stream = nullptr;
        std::size_t lane = 0;
    };

    // One robot's page at the root; several robots' at /robots/ID/, with a
    // list of them at the root. Throws std::invalid_argument for none. The
    // names kept in the robots' folders are read here; what is wrong with
    // them is told on `notices`, which must outlive the routes.
    WebRoutes(std::vector<Robot> robots, const AccessRules& rules,
              std::ostream& notices = std::cerr);
    virtual ~WebRoutes() = default;
    WebRoutes(const WebRoutes&) = delete;
    WebRoutes& operator=(const WebRoutes&) = delete;
    WebRoutes(WebRoutes&&) = delete;
    WebRoutes& operator=(WebRoutes&&) = delete;

    // `client`: the address the request came from.
    Decision decide(const Head& head, const std::string& client) const;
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
        std::size_t lane = 0;
    };

    void declareRobot(const std::string& prefix, const Robot& robot, std::size_t lane);
    void declareJobs(const std::string& prefix, const Robot& robot, std::size_t lane);
    void declareServer();
    const Route* routeOf(std::string_view path) const;
    std::optional<Response> malformed(const Head& head) const;
    std::optional<Response> foreign(const Head& head) const;
    std::optional<Response> unauthorized(const Head& head, const Route* route) const;
    std::optional<Response> misrouted(const Head& head, const Route* route) const;
    std::optional<Response> tooManyLogins(const Head& head, const Route& route,
                                          const std::string& client) const;
    Response login(const Request& request) const;
    Response rename(const Robot& robot, const Request& request) const;
    std::vector<RobotJson::Listed> statuses() const;

    std::vector<Robot> served;
    AccessRules rules;
    std::vector<Route> routes;
    mutable LoginAttempts logins;
    mutable RobotNames names;
};
