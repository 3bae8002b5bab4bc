#pragma once

#include "AccessRules.h"
#include "EventHub.h"
#include "RobotService.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// The robot's web page, its API and its event streams on one listening
// socket (cpp-httplib), every request checked by the access rules first.
// Requests are served by a pool of threads of the server's own, enough for
// every event stream and the API beside them: a stream that is stuck holds
// only its own thread, until the write time-out ends it.
//
// Construction binds and listens (throws std::runtime_error when it cannot)
// and starts serving; stop() or the destructor ends the streams and joins
// every thread the server started.
class WebServer {
public:
    static constexpr std::size_t maxStreams = 32;
    static constexpr std::size_t maxBody = 1024;
    static constexpr auto keepAlive = std::chrono::seconds(15);
    static constexpr auto socketTimeout = std::chrono::seconds(5);

    struct Settings {
        std::string bindAddress; // numeric
        int port = 0;            // 0: a free one
        std::vector<std::string> hostNames;
        std::string token;
    };

    // A robot and the events of its page.
    struct Robot {
        RobotService* service = nullptr;
        EventHub* hub = nullptr;
    };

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
    bool serving() const;
    void stop();

private:
    void addRoutes();
    bool admitted(const httplib::Request& request, httplib::Response& response) const;
    // The method the request's path takes; null, with the answer in
    // `response`, for a path that is not there.
    const char* routeMethod(const httplib::Request& request, httplib::Response& response) const;
    // The robot a path names, with the rest of the path; null for none.
    const Robot* robotNamed(const std::string& path, std::string& rest) const;
    const Robot& robotFor(const httplib::Request& request) const;
    std::vector<std::pair<std::string, RobotStatus>> statuses() const;
    static void command(const Robot& robot, const httplib::Request& request,
                        httplib::Response& response);
    void events(const Robot& robot, httplib::Response& response);
    void login(const httplib::Request& request, httplib::Response& response) const;

    std::vector<Robot> robots;
    std::atomic<std::size_t> openStreams{0};
    std::unique_ptr<httplib::Server> server;
    std::unique_ptr<AccessRules> rules;
    int boundPort = 0;
    std::thread listener;
};
