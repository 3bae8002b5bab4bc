#pragma once

#include "DeviceLines.h"
#include "EventHub.h"
#include "FileDescriptor.h"
#include "RobotFleet.h"
#include "ServedRobots.h"
#include "StreamRedirect.h"
#include "WebServer.h"

#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

// rvc-web's parts as the program puts them together, in this process:
// robots in the built-in room ("rvc", or rvc-1 to rvc-N), their feeds and
// the server on a free loopback port. The devices' lines go to the page, not
// to the test's output.
class RunningPage {
public:
    static WebServer::Settings loopback();

    // `drive`: each robot's strategy and clock.
    explicit RunningPage(const WebServer::Settings& settings = loopback(), int robots = 1,
                         const RobotDrive& drive = {});
    // The first of `robots` drives the simulator at `simulator`; the others
    // clean built-in rooms.
    RunningPage(RobotService::ExternalSimulator simulator, int robots);
    RunningPage(const RunningPage&) = delete;
    RunningPage& operator=(const RunningPage&) = delete;

    int port() const { return server->port(); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
    RobotService& robot(std::size_t index = 0) { return fleet.robot(index); }
    EventHub& hub(std::size_t index = 0) { return served->hub(index); }

private:
    void serve(const WebServer::Settings& settings);

    DeviceLines lines;
    StreamRedirect redirect{std::cout, &lines};
    RobotFleet fleet;
    std::unique_ptr<ServedRobots> served;
    std::unique_ptr<WebServer> server;
};

// One answer from the server, read by Boost.Beast's client.
struct Answer {
    int status = 0; // 0: no answer at all
    std::map<std::string, std::string> headers;
    std::string body;

    std::string header(const std::string& name) const;
};

// A request from a real client, with the headers given (a "Host" among them
// replaces the client's own) and no others but Content-Length, where there
// is a body or the method is POST.
Answer request(int port, const std::string& method, const std::string& path,
               const std::multimap<std::string, std::string>& headers = {},
               const std::string& body = {});
// POST /api/command with a JSON body.
Answer command(int port, const std::string& word);

// A viewer of the event stream on a socket of its own: the request goes out
// at once; what comes back is read only when a wait asks for it, so a viewer
// that is never asked is one that has stopped reading.
class EventStream {
public:
    // Asks for GET `path`.
    explicit EventStream(int port, const std::string& path = "/events")
        : EventStream(port, requestFor(port, path), 0) {}
    // Sends `request` as it is; `receiveBuffer` > 0 shrinks the socket's
    // buffer first (a slow viewer). `from`, a loopback address such as
    // 127.0.0.2, is the client's own address (another host, as the server
    // sees it); empty: the system's choice.
    EventStream(int port, const std::string& request, int receiveBuffer,
                const std::string& from = {});
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // Reads until what came after `from` holds `wanted`; where it starts, or
    // npos when the time passed or the server closed the stream first.
    std::size_t waitFor(const std::string& wanted, std::chrono::milliseconds timeout,
                        std::size_t from = 0);
    // Reads until the server closes the connection; false when it did not.
    bool waitForClose(std::chrono::milliseconds timeout);
    // The status of the response, reading its first line; 0 when none came.
    int status(std::chrono::milliseconds timeout);
    const std::string& received() const { return text; }
    // Sends more on the same connection; false when the server took none.
    bool send(const std::string& more);

    static std::string requestFor(int port, const std::string& path = "/events");

private:
    void bindTo(const std::string& from);
    // Reads what is there, waiting until `deadline`; false at the end.
    bool readSome(std::chrono::steady_clock::time_point deadline);

    FileDescriptor socket;
    std::string text;
    bool closed = false;
};
