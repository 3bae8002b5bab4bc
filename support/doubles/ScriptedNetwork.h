#pragma once

#include "AbstractNetwork.h"
#include "CallLog.h"
#include "ConcurrencyGauge.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A network that answers every request with a scripted reply, or with what a
// responder function makes of the request, and logs every call in its call
// log ("network.connect", "network.send TEXT", "network.request TEXT"), the
// request before it is answered. It also notes the most requests that were
// ever under way at once. Safe to call from several threads; the responder
// runs without the network's lock, so that concurrent callers stay concurrent.
class ScriptedNetwork : public AbstractNetwork {
public:
    using Responder = std::function<std::string(const std::string& request)>;

    explicit ScriptedNetwork(std::string reply = {},
                             std::shared_ptr<CallLog> log = std::make_shared<CallLog>())
        : reply(std::move(reply)), log(std::move(log)) {}

    void connect() override { log->add("network.connect"); }
    void send(const std::string& message) override { log->add("network.send " + message); }
    std::string request(const std::string& message) override {
        const ConcurrencyGauge::Inside underway(requestsUnderway);
        log->add("network.request " + message);
        std::shared_ptr<Responder> respond;
        std::string answer;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            respond = responder;
            answer = reply;
        }
        return respond ? (*respond)(message) : answer;
    }

    void setReply(std::string text) {
        const std::lock_guard<std::mutex> lock(mutex);
        reply = std::move(text);
    }
    // Takes the place of the fixed reply from the next request on. The one
    // responder answers every request, keeping what state it holds; it must
    // bear being called from several threads at once when the network is.
    void respondWith(Responder respond) {
        const std::lock_guard<std::mutex> lock(mutex);
        responder = std::make_shared<Responder>(std::move(respond));
    }

    std::vector<std::string> calls() const { return log->snapshot(); }
    const std::shared_ptr<CallLog>& callLog() const { return log; }
    int mostRequestsAtOnce() const { return requestsUnderway.mostAtOnce(); }

private:
    std::mutex mutex;
    std::string reply;
    std::shared_ptr<Responder> responder;
    const std::shared_ptr<CallLog> log;
    ConcurrencyGauge requestsUnderway;
};
